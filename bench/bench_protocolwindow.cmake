tarq_add_bench(bench_protocolwindow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_protocolwindow.cpp
  DEPS editor_qt)
