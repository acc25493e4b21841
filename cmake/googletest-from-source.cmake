# GoogleTest built by this build's own compiler from its sources, for the
# Windows cross-build, which has no installed GoogleTest. The sources define
# the same GTest::gtest, GTest::gtest_main, GTest::gmock targets that
# find_package(GTest) gives.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VARNELLE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
