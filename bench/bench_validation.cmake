tarq_add_bench(bench_validation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_validation.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/runtimeharness.cpp
  DEPS xbrlruntime_core ${CMAKE_DL_LIBS})
add_dependencies(bench_validation tarqXBRLRuntime)
target_compile_definitions(bench_validation PRIVATE
  TARQ_RUNTIME_LIBRARY="$<TARGET_FILE:tarqXBRLRuntime>")
