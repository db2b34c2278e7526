# Runs PREPARE (a list, optional) and then COMMAND (a list), which writes OUT, and fails unless
# OUT is byte for byte EXPECTED.
foreach(step PREPARE COMMAND)
  if(${step})
    execute_process(COMMAND ${${step}} RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${${step}} failed: ${status}")
    endif()
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()
