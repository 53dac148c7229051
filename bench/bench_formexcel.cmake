tarq_add_bench(bench_formexcel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_formexcel.cpp DEPS repgrid)
