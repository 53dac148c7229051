tarq_add_bench(bench_validation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_validation.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/runtimeharness.cpp
  DEPS xbrlruntime_core ${CMAKE_DL_LIBS})
add_dependencies(bench_validation tarqXBRLRuntime)
tarq_test_paths(bench_validation TARQ_RUNTIME_LIBRARY $<TARGET_FILE:tarqXBRLRuntime>)
