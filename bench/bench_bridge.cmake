find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
tarq_add_bench(bench_bridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bridge.cpp DEPS browser_web)
set_target_properties(bench_bridge PROPERTIES AUTOMOC ON)
