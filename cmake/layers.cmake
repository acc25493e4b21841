# The layer table (DEVELOPERS.md), held by the build: a library is compiled
# seeing only the folders it may use, through a view of the source tree in
# the build folder made of links to just those folders. An include that runs
# up the table does not compile ("No such file or directory"), and the test
# `layers.an_upward_include_does_not_build` proves it stays so.
#
# Dependencies point one way, down the table; `charset` stands alone.
set(varnelle_below_engine "")
set(varnelle_below_charset "")
set(varnelle_below_file_io "")
set(varnelle_below_lines file_io engine)
set(varnelle_below_commands lines file_io engine)
set(varnelle_below_ui/logic commands lines file_io engine)
set(varnelle_below_ui/qt ui/logic commands lines file_io engine charset)
set(varnelle_below_ui/win32 ui/logic commands lines file_io engine charset)

# Compiles `target` as a library of `folder`: its own folder and those below
# it, nothing else.
function(varnelle_layer target folder)
  if(NOT DEFINED varnelle_below_${folder})
    message(FATAL_ERROR "varnelle_layer: ${folder} is not in the layer table (cmake/layers.cmake)")
  endif()
  string(REPLACE "/" "_" view_name "${folder}")
  set(view ${CMAKE_BINARY_DIR}/layers/${view_name})
  if(NOT EXISTS ${view}/${folder})
    foreach(seen IN ITEMS ${folder} ${varnelle_below_${folder}})
      get_filename_component(parent ${view}/${seen} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${seen} ${view}/${seen} SYMBOLIC)
    endforeach()
  endif()
  target_include_directories(${target} PRIVATE ${view})
endfunction()
