# Run by CPack once the programs are staged and stripped (stripping after
# signing would break the signature), before they are packed: signs each of
# them when a certificate is given.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_ZOT_SIGN}" "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "signing ${program} failed")
  endif()
endforeach()
