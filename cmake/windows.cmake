# The Windows build, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake; the whole build:
# tools/build_windows.sh) and tested under wine: the zip for Windows users, and the tests that
# run there. Included from CMakeLists.txt when the target is Windows.

# Both programs start at wmain, which takes the arguments in UTF-16.
target_link_options(veldrix PRIVATE -municode)
target_link_options(mag2png PRIVATE -municode)

# --- The zip: both programs, README.txt and LICENSE.txt (the GPL's text; CR LF line ends, UTF-8)
# at its top ---
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_readme.txt VELDRIX_WINDOWS_README)
string(REPLACE "\n" "\r\n" VELDRIX_WINDOWS_README "${VELDRIX_WINDOWS_README}")
string(REPLACE "@VERSION@" "${PROJECT_VERSION}" VELDRIX_WINDOWS_README
       "${VELDRIX_WINDOWS_README}")
file(WRITE ${CMAKE_BINARY_DIR}/README.txt "${VELDRIX_WINDOWS_README}")
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE VELDRIX_LICENSE)
string(REPLACE "\n" "\r\n" VELDRIX_LICENSE "${VELDRIX_LICENSE}")
file(WRITE ${CMAKE_BINARY_DIR}/LICENSE.txt "${VELDRIX_LICENSE}")

install(TARGETS veldrix mag2png RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_PACKAGE_NAME veldrix)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME veldrix-${PROJECT_VERSION}-win64)
# Unpacked, the zip gives one folder of that name, not files strewn over the folder it is in.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
