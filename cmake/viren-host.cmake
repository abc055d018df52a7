# Host target: the system's sources as Linux programs on the virtual PC.
find_package(GTest REQUIRED)
include(GoogleTest)

# A checked build: AddressSanitizer and UndefinedBehaviorSanitizer on every host
# object and program; undefined behaviour ends the program like a memory fault does.
option(VIREN_SANITIZE "Build the host programs and tests with ASan and UBSan" OFF)
if(VIREN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

function(viren_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type)
endfunction()

set(VIREN_PLATFORM_BACKEND host)

# viren_program_need(NAME OUTPUT FILE [STACK BYTES]): what the host program NAME needs of
# the virtual PC's memory, as a DOS build would check it (platform::ResidentParagraphs):
# a host program has no image there, so its PSP and its stack (default 16 KiB). The
# bytes also go to needs/<folder>/<file>.need in the build tree, for the tests, as on dos.
function(viren_program_need name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;STACK" "")
  if(NOT ARG_STACK)
    set(ARG_STACK 16384)
  endif()
  math(EXPR paragraphs "(256 + ${ARG_STACK} + 15) / 16")
  math(EXPR bytes "${paragraphs} * 16")
  set(need "${CMAKE_CURRENT_BINARY_DIR}/${name}_need.cpp")
  file(CONFIGURE OUTPUT "${need}" CONTENT
    "// What ${ARG_OUTPUT} needs of the virtual PC's memory: PSP and a ${ARG_STACK}-byte stack.\n#include \"platform/platform.h\"\n\nuint16_t platform::ResidentParagraphs() { return ${paragraphs}; }\n")
  target_sources(${name} PRIVATE "${need}")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/needs/$<PATH:GET_FILENAME,$<TARGET_FILE_DIR:${name}>>/${ARG_OUTPUT}.need"
    CONTENT "${bytes}\n")
endfunction()

function(viren_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;HOST_OUTPUT;STACK" "SOURCES;DEPENDS")
  if(ARG_HOST_OUTPUT)
    set(ARG_OUTPUT "${ARG_HOST_OUTPUT}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  viren_program_need(${name} OUTPUT "${ARG_OUTPUT}" STACK ${ARG_STACK})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # platform_host_entry holds main(): it attaches the virtual PC and calls RunProgram.
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} platform_host_entry)
  viren_target_flags(${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME "${ARG_OUTPUT}"
    RUNTIME_OUTPUT_DIRECTORY "${VIREN_DIST}"
    SUFFIX "")
endfunction()

# What only the other target builds.
function(viren_dos_image)
endfunction()
function(viren_dos_compile_options)
endfunction()

# viren_host_library(NAME SOURCES ... [DEPENDS ...]): a library of the host side only
# (test helpers, readers of the test bed's files).
function(viren_host_library name)
  viren_library(${name} ${ARGN})
endfunction()

# viren_host_executable(NAME SOURCES ... [DEPENDS ...] [DIRECTORY DIR]): a program of
# the host side only, in DIR when given.
function(viren_host_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DIRECTORY" "SOURCES;DEPENDS")
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  viren_target_flags(${name})
  if(ARG_DIRECTORY)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_DIRECTORY}")
  endif()
endfunction()

enable_testing()

# The dos tree whose dist/, dostest/ and launcher-probes/ the DOS machines run. This
# tree keeps it up to date: the target `dos_images` (part of every build) and the
# test `dos_images_up_to_date`, the fixture every e2e suite waits for, configure it
# where it is not yet and build it.
set(VIREN_DOS_BUILD "${PROJECT_SOURCE_DIR}/build/dos" CACHE PATH
    "The dos build tree the DOS machines run, kept up to date by this one")
set(viren_dos_images_command "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "-DDOS_BUILD=${VIREN_DOS_BUILD}" -P "${CMAKE_CURRENT_LIST_DIR}/dos_images.cmake")
add_custom_target(dos_images ALL COMMAND ${viren_dos_images_command} VERBATIM)
add_test(NAME dos_images_up_to_date COMMAND ${viren_dos_images_command})
set_tests_properties(dos_images_up_to_date PROPERTIES FIXTURES_SETUP dos_images LABELS e2e)
