# varnelle-cli: the file commands for scripts and terminals, a thin main over
# the files library. Its parts are a library of their own so that tests and
# fuzz targets can reach the parser.
if(NOT TARGET varnelle_files)
  return()
endif()

add_library(varnelle_cli STATIC
  cli/cli_options.cpp
  cli/cli_services.cpp
  cli/folder_walk.cpp
  cli/interrupt.cpp
  cli/error_terminal.cpp
  cli/password_input.cpp
  cli/progress_line.cpp
  cli/run_cli.cpp
  cli/single_byte.cpp
  cli/standard_input.cpp
  cli/standard_streams.cpp
)
if(WIN32)
  target_sources(varnelle_cli PRIVATE cli/terminal_windows.cpp cli/windows_console.cpp)
else()
  target_sources(varnelle_cli PRIVATE cli/terminal_posix.cpp)
endif()
target_link_libraries(varnelle_cli PUBLIC varnelle_files)
target_compile_definitions(varnelle_cli PRIVATE VARNELLE_VERSION="${PROJECT_VERSION}")
varnelle_warnings(varnelle_cli)

add_executable(varnelle-cli cli/varnelle_cli_main.cpp)
target_link_libraries(varnelle-cli PRIVATE varnelle_cli)
varnelle_warnings(varnelle-cli)

include(GNUInstallDirs)
install(TARGETS varnelle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
