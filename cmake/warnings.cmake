# Warnings for our own targets; call varnelle_warnings(target).
function(varnelle_warnings target)
  if(MSVC)
    # Native Windows build: sources are UTF-8 (u8 path literals in tests).
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()
