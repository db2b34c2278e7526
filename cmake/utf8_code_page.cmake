# Every Windows program of the build, tests and tools included, gets the manifest that makes
# UTF-8 its code page (src/windows/utf8.rc), so that each takes and opens any file name.
function(trcx_add_utf8_manifest directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/windows/utf8.rc)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    trcx_add_utf8_manifest(${subdirectory})
  endforeach()
endfunction()

trcx_add_utf8_manifest(${PROJECT_SOURCE_DIR})
