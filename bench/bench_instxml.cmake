tarq_add_bench(bench_instxml SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_instxml.cpp DEPS core)
