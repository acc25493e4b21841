# A release is the same bytes whoever builds it, in whatever folder, at
# whatever time: the packages' time stamps are the commit's
# (SOURCE_DATE_EPOCH), the build's folders leave the binaries, the Windows
# programs' headers hold no link time, the Qt resources no file times.
# tests/package/reproducible_test.sh builds a second time and compares.

# The commit's time, unless the caller gives one (a build from a tarball).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VARNELLE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE VARNELLE_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A new commit (or checkout) writes to the reflog: the build configures
  # again and takes the new time.
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" rev-parse --absolute-git-dir
                  OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_dir AND EXISTS "${git_dir}/logs/HEAD")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
  endif()
endif()
if(NOT VARNELLE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No commit time and no SOURCE_DATE_EPOCH: the packages carry the time they are made")
  set(VARNELLE_SOURCE_DATE_EPOCH "")
endif()

# cpack reads this before it packs (scripts/package and scripts/test-windows
# run it by itself): the time stamps in the archives, and those that strip
# writes into the Windows programs, are the commit's.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_source_date.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_source_date.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_source_date.cmake)

# Folders in the packages are 755 whatever the builder's umask (with 077
# the .deb's /usr/share/doc/varnelle would be closed to all but root).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# The folders of the sources and of the build, where a path reaches the
# object files, are written as relative ones.
add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                    "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
if(WIN32)
  # A PE header's time stamp is the link's time otherwise.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
