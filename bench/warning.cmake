# False alarms and hits of the wrong-password warning over real files
# (bench/warning_figures.cpp):
#   cmake --build <dir> --target bench_warning
# or run warning_figures on folders of your own choice.
if(NOT TARGET varnelle_files)
  return()
endif()
add_executable(warning_figures ${CMAKE_CURRENT_LIST_DIR}/warning_figures.cpp)
target_link_libraries(warning_figures PRIVATE varnelle_files)
varnelle_warnings(warning_figures)

add_custom_target(bench_warning
  COMMAND warning_figures --limit 3000 /usr/share/common-licenses /usr/include /usr/share/doc
  DEPENDS warning_figures
  USES_TERMINAL
  VERBATIM)
