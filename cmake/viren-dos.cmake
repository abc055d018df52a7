# DOS target: flat .COM images, origin 100h, tiny model (CS = DS = ES = SS), freestanding.
#
# Every object is compiled with the real-mode flags below. A program links to ELF
# with platform/dos/com.ld and our crt0, then objcopy makes the flat image. No
# -mregparm: the assembly routines in platform/dos take their arguments on the
# stack (cdecl, 4-byte return addresses), and so does everything else.

set(VIREN_DOS_FLAGS
  -m16 -march=i386 -Os
  -ffreestanding -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
  -mno-mmx -mno-sse -mpreferred-stack-boundary=2
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections --param=min-pagesize=0
  -flto -fomit-frame-pointer
  -Wall -Wextra -Werror=return-type)
set(VIREN_DOS_CXX_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)

set(VIREN_DOS_LINKER_SCRIPT "${PROJECT_SOURCE_DIR}/platform/dos/com.ld")
set(VIREN_DOS_DEFAULT_STACK 16384)
set(VIREN_PLATFORM_BACKEND dos)
# Images that only the DOSBox tests use (the harness, test programs): not shipped.
set(VIREN_DOS_TEST_IMAGES "${CMAKE_BINARY_DIR}/dostest")

function(viren_target_flags target)
  target_compile_options(${target} PRIVATE
    ${VIREN_DOS_FLAGS}
    $<$<COMPILE_LANGUAGE:CXX>:${VIREN_DOS_CXX_FLAGS}>)
endfunction()

# viren_dos_image(NAME OUTPUT FILE DIRECTORY DIR SOURCES ... [DEPENDS ...] [STACK n])
# Builds the flat image DIR/FILE; the ELF stays in the build tree for objdump.
function(viren_dos_image name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;DIRECTORY;STACK" "SOURCES;DEPENDS")
  if(NOT ARG_STACK)
    set(ARG_STACK ${VIREN_DOS_DEFAULT_STACK})
  endif()
  math(EXPR stack_rem "${ARG_STACK} % 16")
  if(ARG_STACK LESS 1024 OR NOT stack_rem EQUAL 0)
    message(FATAL_ERROR "${name}: STACK must be a multiple of 16, at least 1024 bytes")
  endif()
  # crt0 assembled for this image, with its file name for the line it writes when
  # DOS gives it too small a block.
  set(entry "${CMAKE_CURRENT_BINARY_DIR}/${name}_crt0.S")
  file(CONFIGURE OUTPUT "${entry}" CONTENT
    "/* The entry of ${ARG_OUTPUT}. */\n#define VIREN_PROGRAM_NAME \"${ARG_OUTPUT}\"\n#include \"platform/dos/crt0.S\"\n")
  add_executable(${name} "${entry}" ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # The crt0 object calls RunProgram, so the libraries come after it; platform last.
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} platform)
  viren_target_flags(${name})
  target_link_options(${name} PRIVATE
    ${VIREN_DOS_FLAGS} -nostdlib -nostartfiles -static -no-pie
    "LINKER:-m,elf_i386"
    "LINKER:-T,${VIREN_DOS_LINKER_SCRIPT}"
    "LINKER:--gc-sections"
    "LINKER:--build-id=none"
    "LINKER:--no-warn-rwx-segments"
    "LINKER:--defsym=__stack_size=${ARG_STACK}"
    "LINKER:-Map=$<TARGET_FILE:${name}>.map")
  set_target_properties(${name} PROPERTIES
    SUFFIX ".elf"
    LINK_DEPENDS "${VIREN_DOS_LINKER_SCRIPT}")
  set(image "${ARG_DIRECTORY}/${ARG_OUTPUT}")
  # The bytes the program needs, for the tests: needs/<folder>/<file>.need in the build
  # tree (a name of its own, so that no search for the image finds it).
  get_filename_component(folder "${ARG_DIRECTORY}" NAME)
  set(need "${CMAKE_BINARY_DIR}/needs/${folder}/${ARG_OUTPUT}.need")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARG_DIRECTORY}"
    COMMAND "${CMAKE_OBJCOPY}" -O binary "$<TARGET_FILE:${name}>" "${image}"
    COMMAND "${CMAKE_COMMAND}" -DIMAGE=${image} -DELF=$<TARGET_FILE:${name}> -DNEED=${need}
            -P "${PROJECT_SOURCE_DIR}/platform/dos/image_size.cmake"
    VERBATIM)
endfunction()

# viren_program(NAME OUTPUT FILE [HOST_OUTPUT FILE] SOURCES ... [DEPENDS ...] [STACK n]):
# an image in dist/ (HOST_OUTPUT names the host's program).
function(viren_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;HOST_OUTPUT;STACK" "SOURCES;DEPENDS")
  viren_dos_image(${name} OUTPUT ${ARG_OUTPUT} DIRECTORY "${VIREN_DIST}"
    SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} STACK ${ARG_STACK})
endfunction()

# viren_dos_compile_options(TARGET OPTION...): options for the dos build of TARGET only.
function(viren_dos_compile_options target)
  target_compile_options(${target} PRIVATE ${ARGN})
endfunction()

# What only the other target builds.
function(viren_host_library)
endfunction()
function(viren_host_executable)
endfunction()
function(viren_program_need)
endfunction()
