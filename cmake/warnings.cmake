# Warnings for our own targets; call varnelle_warnings(target). The code is
# clean under all of them; CI (scripts/test) turns them into errors.
option(VARNELLE_WERROR "Treat warnings as errors" OFF)

function(varnelle_warnings target)
  if(MSVC)
    # Native Windows build: sources are UTF-8 (u8 path literals in tests).
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    if(VARNELLE_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(VARNELLE_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
