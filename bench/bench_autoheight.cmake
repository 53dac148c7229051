tarq_add_bench(bench_autoheight SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_autoheight.cpp DEPS repgrid grid_qt)
