# Fails unless FILE is exactly SIZE bytes (a boot record that grew past its sector).
file(SIZE "${FILE}" size)
if(NOT size EQUAL SIZE)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE} is ${size} bytes, not ${SIZE}")
endif()
