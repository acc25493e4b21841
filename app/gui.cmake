# The windows program: a thin main over the ui library.
if(NOT TARGET varnelle_windows)
  return()
endif()

set(varnelle_resources ${PROJECT_SOURCE_DIR}/ui/resources)
add_executable(varnelle varnelle_main.cpp)
target_link_libraries(varnelle PRIVATE varnelle_windows)
# No console window on Windows.
set_target_properties(varnelle PROPERTIES WIN32_EXECUTABLE ON)
varnelle_warnings(varnelle)

if(WIN32)
  set(VARNELLE_ICO ${varnelle_resources}/varnelle.ico)
  configure_file(${varnelle_resources}/varnelle.rc.in ${CMAKE_CURRENT_BINARY_DIR}/varnelle.rc @ONLY)
  target_sources(varnelle PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/varnelle.rc)
endif()

include(GNUInstallDirs)
install(TARGETS varnelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
  install(FILES ${varnelle_resources}/varnelle.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${varnelle_resources}/padlock.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
          RENAME varnelle.png)
endif()
