# Included by CTest after the end-to-end cases are listed: the cases that
# wait a minute or more (a paced update, a run again after a restart, a
# delayed network line) start first, so that a run of the suite does not end
# with one of them going on alone. CTest's own timings replace these once
# the suite has run in the build.
foreach(name IN LISTS zot_e2e_tests_TESTS)
  if(name MATCHES "^(NetworkPort\\.ACheckDuringARun|Ser2net/|Sredird/|Cli/RunAgain\\.)")
    set_tests_properties("${name}" PROPERTIES COST 100)
  endif()
endforeach()
