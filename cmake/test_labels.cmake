# The test files sorted into CTest labels by their names, one rule for every build (the native
# and the WebAssembly ones in the test section of CMakeLists.txt, the Windows one in
# cmake/windows_tests.cmake), so that a new test file lands in the right executable without a
# CMake edit:
#   win32_*_test.cc                    win32: the Win32 host and mag2png's Windows file calls on
#                                      real folders, under wine
#   *_program_test.cc                  program: start build/veldrix, mag2png or make_sample
#   *_posix_test.cc, posix_*_test.cc,  posix: the POSIX host, files on a real disk, the
#   iconv_*_test.cc                    system's locales and character sets
#   every other *_test.cc              portable: no POSIX call, no child process, no real file
# The first line that fits decides.

# The label of one test file (a path or a bare name) into `out`.
function(veldrix_test_label file out)
  get_filename_component(name ${file} NAME)
  if(name MATCHES "^win32_")
    set(label win32)
  elseif(name MATCHES "_program_test\\.cc$")
    set(label program)
  elseif(name MATCHES "_posix_test\\.cc$|^posix_|^iconv_")
    set(label posix)
  else()
    set(label portable)
  endif()
  set(${out} ${label} PARENT_SCOPE)
endfunction()

# Every test file of the tree (`*/*_test.cc`, full paths, sorted) that has the label `label`,
# into `out`.
function(veldrix_test_files label out)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/*_test.cc)
  list(SORT files)
  set(chosen)
  foreach(file IN LISTS files)
    veldrix_test_label(${file} file_label)
    if(file_label STREQUAL label)
      list(APPEND chosen ${file})
    endif()
  endforeach()
  set(${out} ${chosen} PARENT_SCOPE)
endfunction()
