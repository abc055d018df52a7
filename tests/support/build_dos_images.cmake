# Brings the dos build tree up to date (cmake -DDOS_BUILD=... -P build_dos_images.cmake):
# the fixture every e2e suite waits for. Without a configured dos tree there is
# nothing to build; the DOS machines then skip, saying so.
if(NOT EXISTS "${DOS_BUILD}/CMakeCache.txt")
  message("No dos build at ${DOS_BUILD} (cmake --preset dos): the DOS machines' cases skip")
  return()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${DOS_BUILD}" -j 8
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The dos build at ${DOS_BUILD} fails, so its images would be stale:\n${output}")
endif()
message("dos images up to date in ${DOS_BUILD}")
