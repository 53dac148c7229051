# tarq_precompile_headers()
# Gives every target of the build with eight or more C++ sources one
# precompiled header: the standard library headers most files include, and,
# where the target's links make them visible, GoogleTest and the Qt classes
# the windows and tests use. Most of a test's or a window's compile time is
# spent parsing those headers again for each file.
#
# Called once at the end of the top-level CMakeLists, when every target
# exists and its files are joined in batches (cmake/TarqUnity.cmake): a batch
# parses those headers once for its files, so with batches no target of
# today has that many sources and the header serves builds with TARQ_UNITY
# off. Only installed headers, in angle brackets, go into the header, so
# it reads the same in every clone and the compiler cache serves it.

# A header of Qt's widgets takes as long to precompile as several files take
# to compile, so it pays only for targets of many files; test binaries, whose
# files are compiled in batches, have fewer.
set(TARQ_PCH_MIN_SOURCES 8)

set(TARQ_PCH_STD
  <string> <string_view> <vector> <map> <set> <unordered_map> <memory>
  <functional> <algorithm> <optional> <utility> <filesystem> <fstream>
  <sstream> <thread> <mutex> <atomic> <chrono> <cstdint> <cstring>)
set(TARQ_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(TARQ_PCH_QT_CORE <QObject> <QString> <QStringList> <QVariant> <QList>
  <QDir> <QTimer> <QPointer> <QtCore/qmetatype.h>)
set(TARQ_PCH_QT_WIDGETS <QApplication> <QWidget> <QDialog> <QLabel>
  <QPushButton> <QLineEdit> <QCheckBox> <QComboBox> <QVBoxLayout>
  <QHBoxLayout> <QToolButton>)
set(TARQ_PCH_QT_TEST <QTest>)

# The link libraries of <target>, with those of every target they link,
# except what is linked only ($<LINK_ONLY:...>), whose headers the
# target does not see.
function(tarq_pch_visible_links target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^\\$<LINK_ONLY:" OR link MATCHES "NOTFOUND$")
        continue()
      endif()
      # An alias's target is what the graph holds.
      if(TARGET ${link})
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
      endif()
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# True in <out> when one of <links> names the Qt module <module>.
function(tarq_pch_links_qt links module out)
  set(found OFF)
  foreach(link IN LISTS links)
    if(link MATCHES "^Qt6?::${module}$")
      set(found ON)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tarq_pch_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(FILTER sources EXCLUDE REGEX "/paths/[^/]*\\.cpp$")
  list(LENGTH sources count)
  get_target_property(uses_paths ${target} TARQ_TEST_PATHS)
  if(count LESS TARQ_PCH_MIN_SOURCES)
    if(uses_paths)
      target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/tests/testpaths.h>")
    endif()
    return()
  endif()

  tarq_pch_visible_links(${target} links)
  set(headers ${TARQ_PCH_STD})
  if("GTest::gtest" IN_LIST links OR "GTest::gmock" IN_LIST links
     OR "GTest::GTest" IN_LIST links)
    list(APPEND headers ${TARQ_PCH_GTEST})
  endif()
  # Qt's headers only where widgets are: every target sees Qt Core through
  # the platform layer, but most of their files never include Qt, and Qt's
  # keyword macros (emit, signals, slots) are not for them.
  tarq_pch_links_qt("${links}" Widgets qt_widgets)
  tarq_pch_links_qt("${links}" Test qt_test)
  if(qt_widgets)
    list(APPEND headers ${TARQ_PCH_QT_CORE} ${TARQ_PCH_QT_WIDGETS})
  endif()
  if(qt_test)
    list(APPEND headers ${TARQ_PCH_QT_TEST})
  endif()
  # A precompiled header must be the first thing a file includes, so the
  # declarations of the test paths join it rather than come before it.
  if(uses_paths)
    list(APPEND headers <tests/testpaths.h>)
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

function(tarq_precompile_headers)
  tarq_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    tarq_pch_target(${target})
  endforeach()
endfunction()
