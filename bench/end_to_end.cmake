# End to end (bench/end_to_end.sh): varnelle-cli encrypt and decrypt of a
# 256 MiB text file against openssl enc -des-ecb and cp, interleaved rounds:
#   cmake --build <dir> --target bench_end_to_end
# The file comes from end_to_end_text. Rounds and size in MiB:
# VARNELLE_BENCH_ROUNDS, VARNELLE_BENCH_END_TO_END_MIB.
if(NOT TARGET varnelle-cli)
  return()
endif()
add_executable(end_to_end_text ${CMAKE_CURRENT_LIST_DIR}/end_to_end_text.cpp)
varnelle_warnings(end_to_end_text)

set(VARNELLE_BENCH_ROUNDS 5 CACHE STRING "Rounds of the end-to-end benchmark")
set(VARNELLE_BENCH_END_TO_END_MIB 256 CACHE STRING "Size of the end-to-end benchmark's text file, MiB")
add_custom_target(bench_end_to_end
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/end_to_end.sh --cli $<TARGET_FILE:varnelle-cli>
          --text-tool $<TARGET_FILE:end_to_end_text>
          ${VARNELLE_BENCH_ROUNDS} ${VARNELLE_BENCH_END_TO_END_MIB}
  DEPENDS varnelle-cli end_to_end_text
  USES_TERMINAL
  VERBATIM)
