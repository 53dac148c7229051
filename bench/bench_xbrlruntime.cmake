tarq_add_bench(bench_xbrlruntime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_xbrlruntime.cpp
          ${CMAKE_SOURCE_DIR}/tests/xbrlruntime/runtimeharness.cpp
  DEPS xbrlruntime_core ${CMAKE_DL_LIBS})
add_dependencies(bench_xbrlruntime tarqXBRLRuntime)
tarq_test_paths(bench_xbrlruntime TARQ_RUNTIME_LIBRARY $<TARGET_FILE:tarqXBRLRuntime>)
