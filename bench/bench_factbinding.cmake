tarq_add_bench(bench_factbinding SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_factbinding.cpp DEPS repgrid)
