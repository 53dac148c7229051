# The linker. The build links a few dozen programs (test binaries, fuzz
# targets, the program and its tools) that each pull in the same large static
# libraries and Qt; GNU ld spends most of a cold build's link time reading
# them again for each. mold, else lld, links the same objects in a fraction of
# that time, so the first of them the compiler can drive is used; with
# neither the compiler's own default links. TARQ_LINKER names one ("mold",
# "lld", "gold", "bfd") or "default" for the compiler's own.
set(TARQ_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld), mold, lld, gold, bfd or default")

include(CheckLinkerFlag)
if(TARQ_LINKER STREQUAL "auto")
  set(tarq_linker_choices mold lld)
elseif(TARQ_LINKER STREQUAL "default")
  set(tarq_linker_choices "")
else()
  set(tarq_linker_choices ${TARQ_LINKER})
endif()
foreach(linker IN LISTS tarq_linker_choices)
  # One cached result per linker and compiler, so a tree configured again
  # does not try them again.
  check_linker_flag(CXX -fuse-ld=${linker} TARQ_HAVE_LINKER_${linker})
  if(TARQ_HAVE_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linking with ${linker}")
    break()
  elseif(NOT TARQ_LINKER STREQUAL "auto")
    message(FATAL_ERROR "TARQ_LINKER=${TARQ_LINKER}: the compiler cannot link with it")
  endif()
endforeach()
