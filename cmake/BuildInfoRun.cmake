# Writes OUTPUT, a C++ file naming the commit this build was made from and
# its date; the file is touched only when they change. The date is
# SOURCE_DATE_EPOCH's when that is set, else the commit's, so that two
# builds of one commit carry the same bytes.
find_package(Git QUIET)
set(commit "unknown")
set(commit_date "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    set(commit ${head})
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} diff --quiet HEAD RESULT_VARIABLE changed ERROR_QUIET)
    if(changed)
      string(APPEND commit "+changes")
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND commit_date)
  set(ENV{SOURCE_DATE_EPOCH} ${commit_date})
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP date "%Y-%m-%d" UTC)
else()
  set(date "unknown")
endif()
file(WRITE ${OUTPUT}.new "// Made by the build: the commit and date of this build.\n"
     "#include \"frontend/uVersion.h\"\n\n"
     "const char* const cBuildCommit = \"${commit}\";\n"
     "const char* const cBuildDate = \"${date}\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
