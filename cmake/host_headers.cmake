# CLI11 and nlohmann-json are header-only, the same for any target. Their installed CMake
# packages name /usr/include, which would put the build machine's C library headers before
# MinGW's; each gets instead a folder in the build holding a link to its own headers alone (the
# folders that use one call the function).
function(trcx_host_header_library target folder probe)
  find_path(${folder}_HOST_INCLUDE ${folder}/${probe} PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${folder}_HOST_INCLUDE)
    message(FATAL_ERROR "${folder}/${probe} not found in /usr/include: install the Debian "
                        "package (libcli11-dev, nlohmann-json3-dev)")
  endif()
  set(staged ${CMAKE_BINARY_DIR}/host-headers/${folder})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${${folder}_HOST_INCLUDE}/${folder} ${staged}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endfunction()

