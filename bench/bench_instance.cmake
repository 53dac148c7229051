tarq_add_bench(bench_instance SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_instance.cpp DEPS core)
