# Brings the dos tree DOS_BUILD up to date with the sources in SOURCE_DIR, configuring
# it from the dos preset first where it is not configured yet:
#   cmake -DSOURCE_DIR=... -DDOS_BUILD=... -P dos_images.cmake
# The host build's target `dos_images` and the test `dos_images_up_to_date` (the
# fixture every e2e suite waits for) run it, so that the DOS machines never run
# images older than the sources.
if(NOT IS_ABSOLUTE "${DOS_BUILD}" OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "dos_images.cmake needs SOURCE_DIR and an absolute DOS_BUILD, not '${SOURCE_DIR}' and '${DOS_BUILD}'")
endif()
if(NOT EXISTS "${DOS_BUILD}/CMakeCache.txt")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset dos -B "${DOS_BUILD}"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The dos tree at ${DOS_BUILD} cannot be configured:\n${output}")
  endif()
endif()
# A dos tree of other sources would build images of those.
file(STRINGS "${DOS_BUILD}/CMakeCache.txt" home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
string(REGEX REPLACE "^CMAKE_HOME_DIRECTORY:INTERNAL=" "" home "${home}")
file(REAL_PATH "${home}" home)
file(REAL_PATH "${SOURCE_DIR}" sources)
if(NOT home STREQUAL sources)
  message(FATAL_ERROR "The dos tree at ${DOS_BUILD} builds ${home}, not ${sources}")
endif()
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${DOS_BUILD}" -j ${jobs}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The dos build at ${DOS_BUILD} fails, so its images would be stale:\n${output}")
endif()
message("dos images up to date in ${DOS_BUILD}")
