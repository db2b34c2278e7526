# trcx_double_arithmetic(SOURCES...): compiles the sources so that every double operation is
# rounded to double once, as portable_math.hpp requires: on 32-bit x86 with SSE2 arithmetic
# instead of the x87's, whose 64-bit significands round a second time when stored. Every other
# target rounds so already; -ffp-contract=off, for all files, keeps fused multiply-adds out.
function(trcx_double_arithmetic)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SIZEOF_VOID_P EQUAL 4
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86|AMD64|x86_64)$")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                                PROPERTIES COMPILE_OPTIONS "-msse2;-mfpmath=sse")
  endif()
endfunction()
