tarq_add_bench(bench_storewait
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_storewait.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/programprocess.cpp
  DEPS runtime ${CMAKE_DL_LIBS})
add_dependencies(bench_storewait tarqXbrlServer)
tarq_test_paths(bench_storewait TARQ_LOCK_SERVER $<TARGET_FILE:tarqXbrlServer>
                                TARQ_BINARY_DIR ${CMAKE_BINARY_DIR})
