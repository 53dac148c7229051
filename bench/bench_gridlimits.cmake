tarq_add_bench(bench_gridlimits SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_gridlimits.cpp DEPS grid)
