tarq_add_bench(bench_workbook SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_workbook.cpp DEPS platform)
