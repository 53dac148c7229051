tarq_add_bench(bench_batchimport SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_batchimport.cpp DEPS app)
add_dependencies(bench_batchimport tarqXBRLRuntime)
tarq_test_paths(bench_batchimport TARQ_RUNTIME_LIBRARY $<TARGET_FILE:tarqXBRLRuntime>
                                  TARQ_DEMO_FOLDER ${CMAKE_SOURCE_DIR}/demo)
