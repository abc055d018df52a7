# Build helpers shared by every folder. System code is declared once with these and
# builds for whichever target VIREN_TARGET names. This file and the two it includes
# are the one place that knows which target is which: a CMakeLists.txt says what it
# builds with these functions and never asks VIREN_TARGET itself.
#
#   viren_library(NAME SOURCES ... [DEPENDS ...])   system code, both targets
#   viren_program(NAME OUTPUT FILE SOURCES ... [DEPENDS ...] [STACK BYTES])
#       a program in dist/ under FILE (e.g. START.DLL); on dos a flat .COM image
#   viren_test_program(NAME OUTPUT FILE SOURCES ... [DOS_SOURCES ...] [HOST_SOURCES ...]
#                      [DEPENDS ...] [STACK BYTES] [DIRECTORY DIR])
#       a program the e2e suites run (not shipped), under the same FILE name in the
#       build tree's dostest/ (or DIR) for both targets
#   viren_dos_image(NAME OUTPUT FILE DIRECTORY DIR SOURCES ... [DEPENDS ...] [STACK BYTES])
#       a .COM image of the dos build only (benchmarks, DOS-only probes)
#   viren_dos_compile_options(TARGET OPTION...)      options of the dos build only
#   viren_host_library(NAME SOURCES ... [DEPENDS ...])   a library of the host build only
#   viren_host_executable(NAME SOURCES ... [DEPENDS ...] [DIRECTORY DIR])  a host-only program
#   viren_host_test(NAME SOURCES ... [DEPENDS ...] [LABELS ...])  a GoogleTest suite, host only
#   viren_e2e_test(NAME SOURCES ... [DEPENDS ...] [LABEL slow])   an end-to-end suite on
#       every test machine (label e2e, or slow for one the inner loop leaves out); it
#       runs after the dos images are brought up to date

set(VIREN_TARGET "host" CACHE STRING "Build target: dos (real-mode .COM images) or host (virtual PC)")
set_property(CACHE VIREN_TARGET PROPERTY STRINGS dos host)
if(NOT VIREN_TARGET MATCHES "^(dos|host)$")
  message(FATAL_ERROR "VIREN_TARGET must be dos or host, not '${VIREN_TARGET}'")
endif()

if(VIREN_TARGET STREQUAL "dos")
  include("${CMAKE_CURRENT_LIST_DIR}/viren-dos.cmake")
else()
  include("${CMAKE_CURRENT_LIST_DIR}/viren-host.cmake")
endif()

function(viren_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS")
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  viren_target_flags(${name})
endfunction()

set(VIREN_TEST_PROGRAMS "${CMAKE_BINARY_DIR}/dostest")

function(viren_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;STACK;DIRECTORY" "SOURCES;DOS_SOURCES;HOST_SOURCES;DEPENDS;DOS_DEPENDS")
  if(NOT ARG_DIRECTORY)
    set(ARG_DIRECTORY "${VIREN_TEST_PROGRAMS}")
  endif()
  if(VIREN_TARGET STREQUAL "dos")
    viren_dos_image(${name} OUTPUT ${ARG_OUTPUT} DIRECTORY "${ARG_DIRECTORY}"
      SOURCES ${ARG_SOURCES} ${ARG_DOS_SOURCES} DEPENDS ${ARG_DEPENDS} ${ARG_DOS_DEPENDS} STACK ${ARG_STACK})
  else()
    viren_program(${name} OUTPUT ${ARG_OUTPUT} SOURCES ${ARG_SOURCES} ${ARG_HOST_SOURCES} DEPENDS ${ARG_DEPENDS}
      STACK ${ARG_STACK})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_DIRECTORY}")
  endif()
endfunction()

function(viren_host_test name)
  if(NOT VIREN_TARGET STREQUAL "host")
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS;LABELS;FIXTURES")
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  viren_target_flags(${name})
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  # One label joined from all ("e2e-slow"): a list in gtest_discover_tests's PROPERTIES
  # loses its elements. ctest -L takes a regular expression, so -L slow, -L e2e and
  # -LE slow still pick such tests.
  list(JOIN labels "-" label)
  set(fixtures "")
  if(ARG_FIXTURES)
    set(fixtures FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  # Runs on the FreeDOS machines boot QEMU or Bochs, a second or two each: those tests
  # (named for them: Suite.Test/FreeDos, Suite.Test/Bochs, PciBiosOnBochs.*, ...) are slow.
  set(freedos_tests "*FreeDos*:*Bochs*")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${freedos_tests}"
    PROPERTIES LABELS "${label}" ${fixtures})
  if(NOT "slow" IN_LIST labels)
    list(APPEND labels slow)
  endif()
  list(JOIN labels "-" slow_label)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${freedos_tests}"
    PROPERTIES LABELS "${slow_label}" ${fixtures})
endfunction()

function(viren_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LABEL" "SOURCES;DEPENDS")
  if(NOT ARG_LABEL)
    set(ARG_LABEL e2e)
  endif()
  viren_host_test(${name} SOURCES ${ARG_SOURCES} DEPENDS test_machines ${ARG_DEPENDS}
    LABELS ${ARG_LABEL} FIXTURES dos_images)
endfunction()

# The folders that build for one target only (with everything under them); every
# other folder builds for both. The one place that says which is which.
set(VIREN_HOST_ONLY_FOLDERS tests/unit tests/e2e testbed/run testbed/emulators testbed/machines testbed/booted_pc tools/command_line tools/viren-pc tools/pcidat tools/dosrun fuzz)
set(VIREN_DOS_ONLY_FOLDERS testbed/dos_harness testbed/dos_services boot)

# Whether the folder `dir` (absolute) builds for this target.
function(viren_folder_builds dir result)
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${dir}")
  if(VIREN_TARGET STREQUAL "dos")
    set(others ${VIREN_HOST_ONLY_FOLDERS})
  else()
    set(others ${VIREN_DOS_ONLY_FOLDERS})
  endif()
  set(${result} TRUE PARENT_SCOPE)
  foreach(other ${others})
    if(relative STREQUAL other OR relative MATCHES "^${other}/")
      set(${result} FALSE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt and builds for this
# target, in name order, so that a new module or test folder joins the build
# without editing its parent.
function(viren_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    viren_folder_builds("${child}" builds)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt" AND builds)
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
