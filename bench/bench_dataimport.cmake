tarq_add_bench(bench_dataimport SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dataimport.cpp DEPS app)
