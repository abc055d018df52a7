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

# What a program needs of the virtual PC's memory, as a DOS build would check it: a
# host program has no image there, so its PSP and its stack (default 16 KiB).
function(viren_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;STACK" "SOURCES;DEPENDS")
  if(NOT ARG_STACK)
    set(ARG_STACK 16384)
  endif()
  math(EXPR paragraphs "(256 + ${ARG_STACK} + 15) / 16")
  set(need "${CMAKE_CURRENT_BINARY_DIR}/${name}_need.cpp")
  file(CONFIGURE OUTPUT "${need}" CONTENT
    "// What ${ARG_OUTPUT} needs of the virtual PC's memory: PSP and a ${ARG_STACK}-byte stack.\n#include \"platform/platform.h\"\n\nuint16_t platform::ResidentParagraphs() { return ${paragraphs}; }\n")
  add_executable(${name} ${ARG_SOURCES} "${need}")
  # The bytes, for the tests: needs/<folder>/<file> in the build tree, as on dos.
  math(EXPR bytes "${paragraphs} * 16")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/needs/$<PATH:GET_FILENAME,$<TARGET_FILE_DIR:${name}>>/${ARG_OUTPUT}"
    CONTENT "${bytes}\n")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # platform_host_entry holds main(): it attaches the virtual PC and calls RunProgram.
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} platform_host_entry)
  viren_target_flags(${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME "${ARG_OUTPUT}"
    RUNTIME_OUTPUT_DIRECTORY "${VIREN_DIST}"
    SUFFIX "")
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
