tarq_add_bench(bench_selindex SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_selindex.cpp DEPS core)
