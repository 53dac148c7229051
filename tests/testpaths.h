// Folders and built files the tests and benchmarks name. Each macro stands
// for an array defined in a source the build generates per target
// (tarq_test_paths in cmake/TarqHelpers.cmake): the values name this clone's
// folders, the sources that use them don't, so the compiler cache serves them
// in any clone. Every file of such a target is compiled with this header.
#pragma once

extern const char kTarqPath_TARQ_TEST_DATA[];
extern const char kTarqPath_TARQ_BINARY_DIR[];
extern const char kTarqPath_TARQ_DEMO_FOLDER[];
extern const char kTarqPath_TARQ_PROGRAM[];
extern const char kTarqPath_TARQ_RISKS_STANDIN[];
extern const char kTarqPath_TARQ_TYPING_DRIVER[];
extern const char kTarqPath_TARQ_PARSE_STALL[];
extern const char kTarqPath_TARQ_RUNTIME_LIBRARY[];
extern const char kTarqPath_TARQ_RUNTIME_PROXY[];
extern const char kTarqPath_TARQ_LOCK_SERVER[];
extern const char kTarqPath_TEST_PLUGIN_FILES[];
extern const char kTarqPath_PACKAGE_PLUGIN_FILES[];
