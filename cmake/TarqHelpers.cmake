# tarq_add_library(<name> [DEPS <targets...>] [EXCLUDE <subfolders...>])
# A static library of every .cpp in the calling folder (subfolders included).
# EXCLUDE names the subfolders that are libraries of their own.
function(tarq_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(subfolder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/")
  endforeach()
  if(NOT sources)
    # A folder whose code is still to come: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# tarq_test_paths(<target> <NAME> <value> [<NAME> <value>...])
# Gives the target's sources the macro NAME, a C string holding value (a
# folder, or a built file through a generator expression). The value goes
# into a source generated in the build folder; the macro names only the
# array declared in tests/testpaths.h, so the compile commands of the
# target's own sources stay the same in every clone and the compiler cache
# serves them wherever the clone lies.
function(tarq_test_paths target)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name value)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/paths/${target}_${name}.cpp)
    file(GENERATE OUTPUT ${source}
         CONTENT "extern const char kTarqPath_${name}[] = \"${value}\";\n")
    target_sources(${target} PRIVATE ${source})
    target_compile_definitions(${target} PRIVATE ${name}=kTarqPath_${name})
  endwhile()
  # Every file of the target gets tests/testpaths.h, through its precompiled
  # header or on its own (cmake/TarqPch.cmake).
  set_target_properties(${target} PROPERTIES TARQ_TEST_PATHS ON)
endfunction()

# tarq_test_folders(<target>)
# The folders every test names: its fixtures (TARQ_TEST_DATA) and the build
# tree (TARQ_BINARY_DIR).
function(tarq_test_folders target)
  tarq_test_paths(${target} TARQ_TEST_DATA ${CMAKE_SOURCE_DIR}/tests/data
                            TARQ_BINARY_DIR ${CMAKE_BINARY_DIR})
endfunction()

# tarq_add_test(<name> [DEPS <targets...>] [DISCOVER_FILTER <gtest filter>]
#               [EXCLUDE <subfolders...>])
# One GoogleTest binary of every .cpp in the calling test folder.
# Tests find their fixtures through TARQ_TEST_DATA. DISCOVER_FILTER leaves
# out of discovery the tests that a folder registers itself. EXCLUDE names
# the subfolders whose files go into binaries of their own.
function(tarq_add_test name)
  cmake_parse_arguments(ARG "" "DISCOVER_FILTER" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(subfolder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  tarq_unity_sources(${name} ${CMAKE_CURRENT_BINARY_DIR} sources ${sources})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  tarq_test_folders(${name})
  tarq_register_gtests(${name} FILTER "${ARG_DISCOVER_FILTER}")
endfunction()

# tarq_register_gtests(<binary> [FILTER <gtest filter>] [ALONE <gtest filter>])
# Registers the tests of a GoogleTest binary with CTest, on Qt's offscreen
# platform: each test on its own, in a process of its own. In a sanitizer
# tree the binary runs whole instead, cut into four shards by GoogleTest's
# own sharding: there a process costs more to start and to end (the leak
# check) than most tests take, and the runs of the window tests one by one
# took three times the processor time of the same tests in a few processes.
# A shard's output names each test it ran and the one that failed. The tests
# ALONE names stay each on its own there too (tarq_add_cases): those that
# drive a window manager spend minutes waiting on processes of their own,
# which a shard's limit would have to cover together with everything else.
function(tarq_register_gtests name)
  cmake_parse_arguments(ARG "" "FILTER;ALONE" "" ${ARGN})
  set(filter "*")
  if(ARG_FILTER)
    set(filter "${ARG_FILTER}")
  endif()
  if(NOT TARQ_SANITIZE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  if(ARG_ALONE)
    # Ten minutes, the limit ./test.sh gives such a test in the optimised
    # tree: it gives each of its processes four minutes and may run two.
    tarq_add_cases(${name} ${name} FILTER "${ARG_ALONE}" TIMEOUT 600
                   ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    if(filter MATCHES "-")
      string(APPEND filter ":${ARG_ALONE}")
    else()
      string(APPEND filter "-${ARG_ALONE}")
    endif()
  endif()
  set(shards 4)
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}/${shard} COMMAND ${name} "--gtest_filter=${filter}")
    set_tests_properties(${name}/${shard} PROPERTIES TIMEOUT 1800 ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# What one test of a binary that drives the web engine, an X display or a
# window manager gets: such a test takes up to a minute on a machine of two
# processors busy with other work, and a whole binary of them took longer
# than any limit fit for one test.
set(TARQ_SLOW_TEST_TIMEOUT 300)

# tarq_add_cases(<binary> <entry> FILTER <gtest filter> TIMEOUT <seconds>
#                ENVIRONMENT <vars...> [LAUNCHER <command...>])
# Registers each test of <binary> the filter names as a CTest entry of its
# own, <entry>.<suite>.<test>, run as [LAUNCHER...] <binary>
# --gtest_filter=<suite>.<test> in the environment given: each test has a
# time limit of its own and a failure names it. The tests are listed once the
# binary is built (cmake/TarqCases.cmake), on the offscreen platform whatever
# platform they run on: a binary that makes its Qt application before it
# lists its tests finds no platform in the build's own environment, where
# CMake's gtest_discover_tests lists them, and that takes no launcher but
# the target's cross-compiling emulator, which would list them on a display
# of their own too.
function(tarq_add_cases name entry)
  cmake_parse_arguments(PARSE_ARGV 2 cases "" "FILTER;TIMEOUT" "ENVIRONMENT;LAUNCHER")
  set(listing ${cases_ENVIRONMENT})
  list(FILTER listing EXCLUDE REGEX "^QT_QPA_PLATFORM=")
  list(APPEND listing QT_QPA_PLATFORM=offscreen)
  if(TARQ_SANITIZE)
    tarq_without_leak_check(listing)
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${entry}_cases)
  string(CONCAT settings
    "set(entry [==[${entry}]==])\n"
    "set(filter [==[${cases_FILTER}]==])\n"
    "set(launcher [==[${cases_LAUNCHER}]==])\n"
    "set(timeout ${cases_TIMEOUT})\n"
    "set(environment [==[${cases_ENVIRONMENT}]==])\n"
    "set(listing_environment [==[${listing}]==])\n"
    "set(discovery_timeout 300)\n"
    "set(working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(tests_file [==[${base}_tests.cmake]==])\n")
  # Written only when it changes; a change of it or of the script links the
  # binary again, which lists its tests anew.
  file(CONFIGURE OUTPUT ${base}_run.cmake CONTENT "${settings}" @ONLY)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
               ${base}_run.cmake ${CMAKE_SOURCE_DIR}/cmake/TarqCases.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${base}_tests.cmake
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${name}> -D RUN=${base}_run.cmake
            -P ${CMAKE_SOURCE_DIR}/cmake/TarqCases.cmake
    VERBATIM)
  file(WRITE ${base}_include.cmake
    "if(EXISTS [==[${base}_tests.cmake]==])\n"
    "  include([==[${base}_tests.cmake]==])\n"
    "else()\n"
    "  add_test(${entry}_NOT_BUILT ${entry}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# tarq_without_leak_check(<variable>)
# The environment list in <variable> gets AddressSanitizer's leak check off.
function(tarq_without_leak_check variable)
  set(environment ${${variable}})
  if(environment MATCHES "detect_leaks=0")
    return()
  elseif(environment MATCHES "ASAN_OPTIONS=")
    list(TRANSFORM environment REPLACE "^ASAN_OPTIONS=(.*)$" "ASAN_OPTIONS=\\1:detect_leaks=0")
  else()
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(${variable} "${environment}" PARENT_SCOPE)
endfunction()

# tarq_add_qt_test(<name> [DEPS <targets...>] [ALONE <gtest filter>])
# One GoogleTest binary of the .cpp files in the calling folder (not its
# subfolders) for widgets on Qt's offscreen platform. The folder brings its
# own main, which makes the Qt application before the tests run. ALONE:
# tarq_register_gtests.
function(tarq_add_qt_test name)
  cmake_parse_arguments(ARG "" "ALONE" "DEPS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  tarq_unity_sources(${name} ${CMAKE_CURRENT_BINARY_DIR} sources ${sources})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} platform_qt Qt6::Test GTest::gtest GTest::gmock)
  tarq_test_folders(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  tarq_register_gtests(${name} ALONE "${ARG_ALONE}")
endfunction()

# tarq_add_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(tarq_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# tarq_use_package_plugins(<test>)
# The test gets PACKAGE_PLUGIN_FILES, the plug-in libraries of the submission
# package joined by ",", and they are built before it.
function(tarq_use_package_plugins name)
  set(files "")
  foreach(plugin xtarqzipfile xtarqsigner xtarqcryptor)
    add_dependencies(${name} ${plugin})
    list(APPEND files $<TARGET_FILE:${plugin}>)
  endforeach()
  string(REPLACE ";" "," list "${files}")
  tarq_test_paths(${name} PACKAGE_PLUGIN_FILES "${list}")
endfunction()

# tarq_add_x11_run(<binary> <gtest filter> [ENVIRONMENT <vars...>])
# The tests of <binary> the filter names run once more as
# <binary>_x11.<suite>.<test> on the X11 platform, each on a virtual display
# of its own with no window manager (tests/x11display.sh), where Xvfb is
# installed: what depends on how a window system hands input and focus over
# is tried on a real one too. In a sanitizer tree without the leak check: the
# X11 platform's own libraries (libdbus, xcb) leave allocations at exit that
# no frame of ours holds; the same tests' leaks are checked in the offscreen
# run.
function(tarq_add_x11_run name filter)
  cmake_parse_arguments(PARSE_ARGV 2 x11 "" "" "ENVIRONMENT")
  find_program(TARQ_XVFB Xvfb)
  if(NOT TARQ_XVFB)
    return()
  endif()
  set(environment QT_QPA_PLATFORM=xcb ${x11_ENVIRONMENT})
  if(TARQ_SANITIZE)
    tarq_without_leak_check(environment)
  endif()
  tarq_add_cases(${name} ${name}_x11 FILTER "${filter}" TIMEOUT ${TARQ_SLOW_TEST_TIMEOUT}
                 LAUNCHER ${CMAKE_SOURCE_DIR}/tests/x11display.sh ENVIRONMENT ${environment})
endfunction()

# tarq_add_web_test(<name> [X11 <gtest filter>])
# Registers the tests of the binary <name>, which show pages in a real
# QtWebEngine view on the offscreen platform, each as <name>.<suite>.<test>
# (tarq_add_cases), in the optimised and the sanitizer tree alike: a page
# view takes seconds to start, and a busy machine's run of a whole binary
# outgrew its limit. Chromium's sandbox cannot start as root (CI runs so),
# and there is no GPU. In a sanitizer tree QtWebEngine's own code deletes an
# object it made with the size of another type (every frame of the report
# lies in libQt6WebEngineCore); GCC's AddressSanitizer cannot suppress that
# report by name, so these binaries alone run without that one check.
# With X11, the tests the filter names run once more on the X11 platform
# (tarq_add_x11_run).
function(tarq_add_web_test name)
  cmake_parse_arguments(PARSE_ARGV 1 web "" "X11" "")
  set(environment "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu")
  if(TARQ_SANITIZE)
    list(APPEND environment "ASAN_OPTIONS=new_delete_type_mismatch=0")
  endif()
  tarq_add_cases(${name} ${name} FILTER "*" TIMEOUT ${TARQ_SLOW_TEST_TIMEOUT}
                 ENVIRONMENT QT_QPA_PLATFORM=offscreen ${environment})
  if(web_X11)
    tarq_add_x11_run(${name} ${web_X11} ENVIRONMENT ${environment})
  endif()
endfunction()
