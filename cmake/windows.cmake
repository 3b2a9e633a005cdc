# The Windows build, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake; the whole build:
# tools/build_windows.sh) and tested under wine: the zip for Windows users, and the tests that
# run there. Included from CMakeLists.txt when the target is Windows.

# Both programs start at wmain, which takes the arguments in UTF-16.
target_link_options(veldrix PRIVATE -municode)
target_link_options(mag2png PRIVATE -municode)

# --- The zip: both programs, README.txt, LICENSE.txt (the GPL's text) and
# THIRD-PARTY-NOTICES.txt (the notices of the libraries linked into the programs) at its top;
# the texts in CR LF line ends, UTF-8 ---

# Writes the zip's text file `name` into the build directory from `source`, each @KEY@ of the
# further arguments (KEY VALUE pairs) replaced, in CR LF line ends.
function(veldrix_zip_text source name)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
  set(substitutions "${ARGN}")
  while(substitutions)
    list(POP_FRONT substitutions key value)
    string(REPLACE "@${key}@" "${value}" text "${text}")
  endwhile()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/${name} "${text}")
endfunction()

veldrix_zip_text(cmake/windows_readme.txt README.txt VERSION ${PROJECT_VERSION})
veldrix_zip_text(LICENSE LICENSE.txt)
# The versions of the libraries built in, from the headers the build takes (FindPNG and FindZLIB
# read theirs).
file(STRINGS ${IMAGEQUANT_INCLUDE_DIR}/libimagequant.h VELDRIX_IMAGEQUANT_VERSION
     REGEX "^#define LIQ_VERSION_STRING ")
string(REGEX REPLACE "^.*\"(.*)\".*$" "\\1" VELDRIX_IMAGEQUANT_VERSION
       "${VELDRIX_IMAGEQUANT_VERSION}")
veldrix_zip_text(cmake/windows_notices.txt THIRD-PARTY-NOTICES.txt
                 PNG_VERSION "${PNG_VERSION_STRING}" ZLIB_VERSION "${ZLIB_VERSION_STRING}"
                 IMAGEQUANT_VERSION "${VELDRIX_IMAGEQUANT_VERSION}")

install(TARGETS veldrix mag2png RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
        ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)

set(CPACK_PACKAGE_NAME veldrix)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME veldrix-${PROJECT_VERSION}-win64)
# Unpacked, the zip gives one folder of that name, not files strewn over the folder it is in.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
