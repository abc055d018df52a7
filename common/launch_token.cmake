# The launch token's configure-time check: exactly 40 characters, none of code 32
# or less (START.DLL splits its command line at those). On success `out_var` holds
# the token as a C list of byte values (0x56, 0x49, ...), byte for byte, so that no
# character of it can change the code it goes into.
#
# A refused token leaves the cache: the next configure takes the default again
# instead of failing on the same value until it is removed by hand.
macro(viren_refuse_launch_token)
  unset(VIREN_LAUNCH_TOKEN CACHE)
  # One message argument: "${ARGN}" keeps the semicolons in it.
  message(FATAL_ERROR "${ARGN}\nThe token was not kept: without -DVIREN_LAUNCH_TOKEN the next "
          "configure builds with the default token.")
endmacro()

function(viren_launch_token_bytes token out_var)
  string(LENGTH "${token}" length)
  if(NOT length EQUAL 40)
    viren_refuse_launch_token(
      "VIREN_LAUNCH_TOKEN must be exactly 40 characters long; the one set has ${length}.")
  endif()
  string(HEX "${token}" hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(values "")
  set(position 0)
  foreach(byte ${bytes})
    math(EXPR position "${position} + 1")
    math(EXPR code "0x${byte}")
    if(code LESS_EQUAL 32)
      viren_refuse_launch_token(
        "VIREN_LAUNCH_TOKEN must not hold a character of code 32 or less (blank, tab, control): character ${position} has code ${code}.")
    endif()
    string(APPEND values "0x${byte}, ")
  endforeach()
  set(${out_var} "${values}" PARENT_SCOPE)
endfunction()
