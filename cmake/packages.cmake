# Release packages, made by cpack: on Linux a .tar.gz and a .deb, on Windows a .zip. Each holds
# the two programs, a README, the licence and the bundled example with its translation. The
# Linux ones hold too the manual pages, resdump's bash completion and, when built, the Python
# module, in the places Debian's man, bash-completion and python3 look. A Windows user finds the
# programs, a short README.txt and the text files, with CR LF line ends, at the top of the
# unpacked folder.
function(trcx_with_crlf source name out)
  file(READ ${source} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  set(${out} ${CMAKE_BINARY_DIR}/package/${name})
  file(WRITE ${${out}} "${text}")
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()

if(WIN32)
  set(bin_dir .)
  set(doc_dir .)
  trcx_with_crlf(${PROJECT_SOURCE_DIR}/examples/SCAN01.TXT SCAN01.TXT example_translation)
  trcx_with_crlf(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt README.txt readme)
  trcx_with_crlf(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt licence)
  install(FILES ${readme} ${licence} DESTINATION .)
else()
  set(bin_dir bin)
  set(doc_dir share/doc/trcxlate)
  set(example_translation ${PROJECT_SOURCE_DIR}/examples/SCAN01.TXT)
  # The README's links lead into docs/ and to TESTING.md: they go beside it.
  install(FILES README.md LICENSE TESTING.md DESTINATION ${doc_dir})
  install(DIRECTORY docs/ DESTINATION ${doc_dir}/docs)
  install(FILES man/trcxlate.1.scd man/resdump.1.scd DESTINATION ${doc_dir}/man)
endif()

install(TARGETS trcxlate RUNTIME DESTINATION ${bin_dir})
if(TARGET resdump)
  install(TARGETS resdump RUNTIME DESTINATION ${bin_dir})
  if(NOT WIN32)
    install(FILES completion/resdump.bash DESTINATION share/bash-completion/completions
            RENAME resdump)
  endif()
endif()
install(FILES examples/SCAN01.RES ${example_translation} DESTINATION ${doc_dir}/examples)

# The module goes where Debian's python3 finds it without a PYTHONPATH (dist-packages); from the
# .tar.gz, PYTHONPATH names that folder.
if(TARGET trcx_python AND NOT WIN32)
  set(trcx_python_dir lib/python3/dist-packages)
  install(TARGETS trcx_python LIBRARY DESTINATION ${trcx_python_dir})
  install(FILES python/trcx.pyi DESTINATION ${trcx_python_dir})
  # Built for one Python version, the package asks for that one.
  set(Python_EXECUTABLE ${TRCX_PYTHON})
  find_package(Python 3 COMPONENTS Interpreter)
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(trcx_python_depends "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~)"
                          "python3 (<< ${Python_VERSION_MAJOR}.${next_minor})" python3-numpy)
endif()

set(CPACK_PACKAGE_NAME trcxlate)
set(CPACK_PACKAGE_VENDOR "the trcxlate developers")
set(CPACK_PACKAGE_CONTACT "the trcxlate developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Translates measurement result files (.RES) into ASCII text")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "trcxlate writes, byte for byte, the text the original DOS converter wrote.\n"
       "resdump checks, translates, verifies, exports, plots, analyses and catalogues whole\n"
       "archives of result files; the Python module trcx reads them into NumPy and pandas.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # The shared libraries the programs link come from dpkg-shlibdeps; PLplot's cairo driver is
  # loaded at run time, so it is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(depends ${trcx_python_depends})
  if(TARGET resdump AND TRCX_PLOT)
    list(APPEND depends plplot-driver-cairo)
  endif()
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  if(TARGET trcx_python)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-pandas")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib") # for its plots alone
  endif()
endif()
include(CPack)
