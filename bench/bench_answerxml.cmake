tarq_add_bench(bench_answerxml SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_answerxml.cpp DEPS core)
