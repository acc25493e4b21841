# Does decryption give back every line? Large generated files of many kinds
# of text, and random bytes, encrypted and decrypted under several passwords
# through the file commands (bench/fidelity.cpp): lines lost, warnings shown,
# decrypt speed and peak memory per kind:
#   cmake --build <dir> --target bench_fidelity
# or run fidelity with options of your own (--mib, --kinds, --passwords, --dir).
if(NOT TARGET varnelle_files OR WIN32)
  return()
endif()
add_executable(fidelity ${CMAKE_CURRENT_LIST_DIR}/fidelity.cpp ${CMAKE_CURRENT_LIST_DIR}/fidelity_text.cpp)
target_link_libraries(fidelity PRIVATE varnelle_files)
varnelle_warnings(fidelity)

add_custom_target(bench_fidelity
  COMMAND fidelity
  DEPENDS fidelity
  USES_TERMINAL
  VERBATIM)
