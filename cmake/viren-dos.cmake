# DOS target: flat .COM images, origin 100h, tiny model, freestanding.
# (Filled in with the crt0, the linker script and the image step.)
function(viren_target_flags target)
endfunction()

function(viren_program name)
  message(FATAL_ERROR "viren_program: the dos image step is not built yet")
endfunction()
