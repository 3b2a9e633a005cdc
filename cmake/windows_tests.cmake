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
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine DEPENDS full_disk_start
                     LABELS wine
                     ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine
                     ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")

# A full disk: a small tmpfs as drive T: of the prefix, there before the wineserver starts,
# which reads the drives once (wine_start runs after full_disk_start when both run). A new
# prefix is made first (wine makes drives C: and Z: only in a prefix that has no drives at all).
# Mounting needs root, as CI has; without it there is no drive T: and the tests that need it
# (veldrix_full_disk_test) are reported as skipped, the others run as ever.
set(VELDRIX_FULL_DISK ${CMAKE_BINARY_DIR}/full-disk)
add_test(NAME full_disk_start COMMAND sh -c
  "if [ ! -e \"$1/system.reg\" ]; then \"$2\" cmd /c exit 0 >/dev/null 2>&1 </dev/null; \"$3\" -w; fi && mkdir -p \"$0\" && rm -f \"$1/dosdevices/t:\" && if mountpoint -q \"$0\" || mount -t tmpfs -o size=256k veldrix-full-disk \"$0\"; then ln -sfn \"$0\" \"$1/dosdevices/t:\"; else echo 'no full disk (mounting a tmpfs needs root): its tests are skipped'; fi"
  ${VELDRIX_FULL_DISK} ${VELDRIX_WINEPREFIX} ${CMAKE_CROSSCOMPILING_EMULATOR} ${VELDRIX_WINESERVER})
add_test(NAME full_disk_stop COMMAND sh -c
  "rm -f \"$1/dosdevices/t:\"; ! mountpoint -q \"$0\" || umount -l \"$0\""
  ${VELDRIX_FULL_DISK} ${VELDRIX_WINEPREFIX})
set_tests_properties(full_disk_start PROPERTIES FIXTURES_SETUP full_disk LABELS wine
                     ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")
set_tests_properties(full_disk_stop PROPERTIES FIXTURES_CLEANUP full_disk LABELS wine)

# A test on the full disk: the command runs when the tmpfs is mounted, else the test is
# skipped. The tests on it take turns, as each fills it.
function(veldrix_full_disk_test name label)
  add_test(NAME ${name} COMMAND sh -c
    "mountpoint -q \"$0\" || { echo 'skipped: no full disk (mounting a tmpfs needs root)'; exit 77; }; exec \"$@\""
    ${VELDRIX_FULL_DISK} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS "${label};wine" FIXTURES_REQUIRED "wine;full_disk"
                       RESOURCE_LOCK full_disk SKIP_RETURN_CODE 77 TIMEOUT 900
                       ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")
endfunction()

# A test executable run whole, as one test: each start of a program under wine costs a good part
# of a second, so the tests are not started one by one. `label` is the CTest label; further
# arguments go to the executable.
function(veldrix_wine_test target label)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 ${ARGN})
  set_tests_properties(${target} PROPERTIES LABELS "${label};wine" FIXTURES_REQUIRED wine
                       TIMEOUT 900 ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT}")
endfunction()

# The Win32 host's own tests and those of mag2png's Windows file calls, on real folders in the
# prefix's temporary folder.
veldrix_test_files(win32 VELDRIX_WIN32_TEST_SOURCES)  # cmake/test_labels.cmake
add_executable(win32_host_tests ${VELDRIX_WIN32_TEST_SOURCES})
target_link_libraries(win32_host_tests PRIVATE veldrix_core mag2png_core bitmap_builder
                      GTest::gtest_main)
set_target_properties(win32_host_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The tests on the full disk (their names hold "FullDisk") run as a test of their own.
veldrix_wine_test(win32_host_tests win32 --gtest_filter=-*FullDisk*)
veldrix_full_disk_test(win32_host_tests_full_disk win32 ${CMAKE_CROSSCOMPILING_EMULATOR}
                       $<TARGET_FILE:win32_host_tests> --gtest_brief=1 --gtest_filter=*FullDisk*)
set_tests_properties(win32_host_tests_full_disk PROPERTIES
                     ENVIRONMENT "${VELDRIX_WINE_ENVIRONMENT};VELDRIX_FULL_DRIVE=T:")

# The whole-program tests: veldrix.exe and mag2png.exe under wine beside the programs of the
# Linux build (tools/test_windows.sh builds them), in both redirected encodings and in a console.
# A program that delivers console events as Windows does, which wine in a terminal does only for
# Ctrl+C (tests/win32_console_event.cc), for the whole-program tests.
add_executable(console_event tests/win32_console_event.cc)
set_target_properties(console_event PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(console_event PRIVATE -municode)
set(VELDRIX_LINUX_BUILD ${CMAKE_CURRENT_SOURCE_DIR}/build CACHE PATH
    "The Linux build that the whole-program tests compare with")
add_test(NAME windows_program_tests COMMAND python3
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows_program_test.py ${CMAKE_BINARY_DIR}
  ${VELDRIX_LINUX_BUILD} ${CMAKE_BINARY_DIR}/locale)
# Their environment names the headers of the libraries linked in too: the zip's notices must give
# their licences and versions.
set(VELDRIX_PROGRAM_TEST_ENVIRONMENT ${VELDRIX_WINE_ENVIRONMENT} VELDRIX_OBJDUMP=${CMAKE_OBJDUMP}
    VELDRIX_PNG_H=${PNG_PNG_INCLUDE_DIR}/png.h VELDRIX_ZLIB_H=${ZLIB_INCLUDE_DIR}/zlib.h
    VELDRIX_IMAGEQUANT_H=${IMAGEQUANT_INCLUDE_DIR}/libimagequant.h)
set_tests_properties(windows_program_tests PROPERTIES LABELS "program;wine"
                     FIXTURES_REQUIRED wine TIMEOUT 900
                     ENVIRONMENT "${VELDRIX_PROGRAM_TEST_ENVIRONMENT}")
# Those on the full disk (their names hold "full_disk"), given its folder for the Linux build.
veldrix_full_disk_test(windows_program_tests_full_disk program python3
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows_program_test.py ${CMAKE_BINARY_DIR}
  ${VELDRIX_LINUX_BUILD} ${CMAKE_BINARY_DIR}/locale -k full_disk)
set_tests_properties(windows_program_tests_full_disk PROPERTIES ENVIRONMENT
  "${VELDRIX_WINE_ENVIRONMENT};VELDRIX_FULL_DISK=${VELDRIX_FULL_DISK};VELDRIX_FULL_DRIVE=T:")
