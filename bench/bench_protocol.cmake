tarq_add_bench(bench_protocol
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_protocol.cpp
  DEPS editor)
