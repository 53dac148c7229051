tarq_add_bench(bench_hashtree SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_hashtree.cpp DEPS core)
