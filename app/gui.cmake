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
# The desktop's view of it: its menu entry, its icon at every size of the
# hicolor theme, its AppStream description, and the type of .enc files.
if(UNIX AND NOT APPLE)
  set(varnelle_app_id org.varnelle.Varnelle)
  install(FILES ${varnelle_resources}/varnelle.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          RENAME ${varnelle_app_id}.desktop)
  install(FILES ${varnelle_resources}/varnelle.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          RENAME ${varnelle_app_id}.metainfo.xml)
  install(FILES ${varnelle_resources}/varnelle-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME varnelle.xml)
  set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${varnelle_resources}/hicolor/${size}x${size}/apps/varnelle.png)
    install(FILES ${png} DESTINATION ${icon_theme}/${size}x${size}/apps)
    # An encrypted file shows the padlock too.
    install(FILES ${png} DESTINATION ${icon_theme}/${size}x${size}/mimetypes
            RENAME application-x-varnelle-encrypted.png)
  endforeach()
  install(FILES ${varnelle_resources}/varnelle.svg DESTINATION ${icon_theme}/scalable/apps)
  install(FILES ${varnelle_resources}/varnelle.svg DESTINATION ${icon_theme}/scalable/mimetypes
          RENAME application-x-varnelle-encrypted.svg)
endif()
