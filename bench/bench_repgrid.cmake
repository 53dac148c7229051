tarq_add_bench(bench_repgrid SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_repgrid.cpp DEPS repgrid)
