# Warnings for our own targets; call varnelle_warnings(target).
function(varnelle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
