# The cross-build finds packages under the MinGW tree only, but CLI11 is
# header-only and installed for the host. Its headers and package files are
# copied under a root of their own in the build tree, so the cross-compiler
# sees CLI/ without the host's whole /usr/include.
set(varnelle_host_packages ${CMAKE_BINARY_DIR}/host-packages)
if(EXISTS /usr/share/cmake/CLI11/CLI11Config.cmake AND EXISTS /usr/include/CLI)
  file(COPY /usr/include/CLI DESTINATION ${varnelle_host_packages}/usr/include)
  file(COPY /usr/share/cmake/CLI11 DESTINATION ${varnelle_host_packages}/usr/share/cmake)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${varnelle_host_packages})
