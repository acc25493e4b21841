# The windows program stays live while it encrypts a large file
# (bench/gui_liveness.cpp): how late a 10 ms timer's ticks come and how long
# posted events wait during "Encrypt a File" on a 256 MiB file, offscreen:
#   cmake --build <dir> --target bench_gui_liveness
if(NOT TARGET varnelle_windows)
  return()
endif()
add_executable(gui_liveness ${CMAKE_CURRENT_LIST_DIR}/gui_liveness.cpp)
target_link_libraries(gui_liveness PRIVATE varnelle_windows)
varnelle_warnings(gui_liveness)

add_custom_target(bench_gui_liveness
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:gui_liveness> --folder ${CMAKE_BINARY_DIR} --mib 256
  DEPENDS gui_liveness
  USES_TERMINAL
  VERBATIM)
