tarq_add_bench(bench_facadeops
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_facadeops.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/runtimeharness.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/programprocess.cpp
  DEPS runtime ${CMAKE_DL_LIBS})
add_dependencies(bench_facadeops tarqXBRLRuntime tarqXbrlServer)
tarq_test_paths(bench_facadeops TARQ_RUNTIME_LIBRARY $<TARGET_FILE:tarqXBRLRuntime>
                                TARQ_LOCK_SERVER $<TARGET_FILE:tarqXbrlServer>
                                TARQ_BINARY_DIR ${CMAKE_BINARY_DIR})
