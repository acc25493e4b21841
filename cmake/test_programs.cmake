# How test programs become ctest tests, natively and under Wine.
#
# Natively every GoogleTest case is a test of its own, listed after the link.
# A cross-built program runs under Wine (CMAKE_CROSSCOMPILING_EMULATOR), and
# there each program is one test: listing its cases would start it under Wine
# as ctest starts, before any test, and a start failing there would lose the
# whole run; one start per program is also much cheaper than one per case.
# Its output names each case as it runs, and the failing ones at the end.

# Each test under Wine shares one Wine server, up before the first test
# program and down after the last.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(varnelle_wine_environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  add_test(NAME wine_server_start COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-server start)
  add_test(NAME wine_server_stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-server stop)
  set_tests_properties(wine_server_start PROPERTIES
                       FIXTURES_SETUP wine_server ENVIRONMENT ${varnelle_wine_environment} TIMEOUT 300)
  set_tests_properties(wine_server_stop PROPERTIES
                       FIXTURES_CLEANUP wine_server ENVIRONMENT ${varnelle_wine_environment} TIMEOUT 120)

  # The prefix of the tests that draw through X (tests/win32/wine_on_x11.sh),
  # copied from the tests' prefix before the shared server starts, while
  # nothing writes to it.
  set(VARNELLE_WINE_X11_PREFIX ${CMAKE_BINARY_DIR}/wineprefix-x11 CACHE INTERNAL "the X11 tests' Wine prefix")
  add_test(NAME wine_x11_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-x11-prefix ${VARNELLE_WINE_X11_PREFIX})
  set_tests_properties(wine_x11_prefix PROPERTIES
                       FIXTURES_SETUP wine_x11 ENVIRONMENT ${varnelle_wine_environment} TIMEOUT 120)
  set_tests_properties(wine_server_start PROPERTIES DEPENDS wine_x11_prefix)
endif()

# The tests named run under Wine drawing through X, in the X11 prefix (which
# WINEPREFIX names for them), one at a time: each starts and stops the
# prefix's server.
function(varnelle_draws_through_x)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_x11 RESOURCE_LOCK wine_x11_prefix TIMEOUT 300
                         ENVIRONMENT "WINEPREFIX=${VARNELLE_WINE_X11_PREFIX}")
  endif()
endfunction()

# The tests named run under Wine in the build's shared server.
function(varnelle_runs_under_wine)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_server)
  endif()
endfunction()

# A GoogleTest program as tests; PROPERTIES are those of each native case.
function(varnelle_add_test_program target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 900)
    varnelle_runs_under_wine(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()
