# Release packages, made by cpack: on Linux a .tar.gz and a .deb, on Windows a .zip. Each holds
# the two programs, the README, the licence and the bundled example with its translation (on
# Windows with the CR LF line ends the Windows build writes). A Windows user finds the programs
# and the text at the top of the unpacked folder.
if(WIN32)
  set(bin_dir .)
  set(doc_dir .)
  file(READ ${PROJECT_SOURCE_DIR}/examples/SCAN01.TXT example_text)
  string(REPLACE "\n" "\r\n" example_text "${example_text}")
  set(example_translation ${CMAKE_BINARY_DIR}/package/SCAN01.TXT)
  file(WRITE ${example_translation} "${example_text}")
else()
  set(bin_dir bin)
  set(doc_dir share/doc/trcxlate)
  set(example_translation ${PROJECT_SOURCE_DIR}/examples/SCAN01.TXT)
endif()

install(TARGETS trcxlate RUNTIME DESTINATION ${bin_dir})
if(TARGET resdump)
  install(TARGETS resdump RUNTIME DESTINATION ${bin_dir})
endif()
install(FILES README.md LICENSE DESTINATION ${doc_dir})
install(FILES examples/SCAN01.RES ${example_translation} DESTINATION ${doc_dir}/examples)

set(CPACK_PACKAGE_NAME trcxlate)
set(CPACK_PACKAGE_VENDOR "the trcxlate developers")
set(CPACK_PACKAGE_CONTACT "the trcxlate developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Translates measurement result files (.RES) into ASCII text")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "trcxlate writes, byte for byte, the text the original DOS converter wrote.\n"
       "resdump inspects, checks, exports and plots whole archives of result files.")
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
  if(TARGET resdump AND TRCX_PLOT)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS plplot-driver-cairo)
  endif()
endif()
include(CPack)
