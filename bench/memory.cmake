# Peak resident memory of varnelle-cli on large files (bench/peak_memory.sh):
#   cmake --build <dir> --target bench_memory
# Sizes in MiB: VARNELLE_BENCH_TEXT_MIB (a text file) and
# VARNELLE_BENCH_NO_LINE_END_MIB (one line with no line end).
if(NOT TARGET varnelle-cli)
  return()
endif()
set(VARNELLE_BENCH_TEXT_MIB 1024 CACHE STRING "Size of the text file in the memory benchmark, MiB")
set(VARNELLE_BENCH_NO_LINE_END_MIB 256 CACHE STRING "Size of the file with no line end in the memory benchmark, MiB")
add_custom_target(bench_memory
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/peak_memory.sh --cli $<TARGET_FILE:varnelle-cli>
          ${VARNELLE_BENCH_TEXT_MIB} ${VARNELLE_BENCH_NO_LINE_END_MIB}
  DEPENDS varnelle-cli
  USES_TERMINAL
  VERBATIM)
