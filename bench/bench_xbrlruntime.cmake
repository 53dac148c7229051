tarq_add_bench(bench_xbrlruntime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_xbrlruntime.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/runtimeharness.cpp
  DEPS xbrlruntime_core ${CMAKE_DL_LIBS})
add_dependencies(bench_xbrlruntime tarqXBRLRuntime)
target_compile_definitions(bench_xbrlruntime PRIVATE
  TARQ_RUNTIME_LIBRARY="$<TARGET_FILE:tarqXBRLRuntime>")
