# The tests of the Windows build, run under wine by CTest (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR). Included from the test section of CMakeLists.txt when the
# target is Windows: GoogleTest, the wine fixtures, the Win32 host's tests and the whole-program
# tests of veldrix.exe; CMakeLists.txt adds the portable unit tests.

# GoogleTest from the sources that Debian's googletest package installs, built for Windows.
set(VELDRIX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELDRIX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every test runs in a wine prefix of the build's own, with one wineserver for the whole run:
# a wineserver that a test starts would keep CTest's output open for seconds after each test.
set(VELDRIX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
find_program(VELDRIX_WINESERVER wineserver REQUIRED)
set(VELDRIX_WINE_ENVIRONMENT "WINEPREFIX=${VELDRIX_WINEPREFIX}" "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_start COMMAND sh -c
  "\"$0\" -p >/dev/null 2>&1 </dev/null; \"$1\" cmd /c exit 0 >/dev/null 2>&1 </dev/null"
  ${VELDRIX_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME wine_stop COMMAND ${VELDRIX_WINESERVER} -k)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine LABELS wine
                     ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine
                     ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")

# A test executable run whole, as one test: each start of a program under wine costs a good part
# of a second, so the tests are not started one by one. `label` is the CTest label.
function(veldrix_wine_test target label)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES LABELS "${label};wine" FIXTURES_REQUIRED wine
                       TIMEOUT 900 ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")
endfunction()

# The Win32 host's own tests, on real folders in the prefix's temporary folder.
file(GLOB VELDRIX_WIN32_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/host/win32_*_test.cc)
add_executable(win32_host_tests ${VELDRIX_WIN32_TEST_SOURCES})
target_link_libraries(win32_host_tests PRIVATE veldrix_core GTest::gtest_main)
set_target_properties(win32_host_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
veldrix_wine_test(win32_host_tests win32)
