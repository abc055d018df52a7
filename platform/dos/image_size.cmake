# Prints a flat image's size and the memory the program keeps (PSP, image, static
# data, stack), and writes the latter's bytes to the file NEED.
file(SIZE "${IMAGE}" bytes)
get_filename_component(file "${IMAGE}" NAME)
execute_process(COMMAND nm "${ELF}" OUTPUT_VARIABLE symbols)
set(resident "")
if(symbols MATCHES "([0-9a-fA-F]+) [A-Za-z] __resident_paragraphs")
  math(EXPR paragraphs "0x${CMAKE_MATCH_1}")
  math(EXPR resident_bytes "${paragraphs} * 16")
  set(resident ", resident ${resident_bytes} bytes (${paragraphs} paragraphs, PSP and stack included)")
  file(WRITE "${NEED}" "${resident_bytes}\n")
endif()
message(STATUS "${file}: ${bytes} bytes${resident}")
