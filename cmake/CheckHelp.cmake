# Run by the help tests (tarvo_add_help_test): cmake -DPROGRAM=... [-DUSAGE_ERROR=NAME]
# [-DHELP_ARGUMENT=ARG] -P this.
#   PROGRAM --help      (or ARG) must end with 0 and print its usage on standard output;
#   PROGRAM (no args)   with USAGE_ERROR set, must end with 2 and begin its standard error with
#                       "NAME: usage: ".
if(NOT HELP_ARGUMENT)
  set(HELP_ARGUMENT --help)
endif()
execute_process(COMMAND "${PROGRAM}" ${HELP_ARGUMENT} RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ${HELP_ARGUMENT} ended with ${result}\n${err}")
endif()
string(FIND "${out}" "usage: " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${HELP_ARGUMENT} printed no usage on standard output:\n${out}")
endif()

if(USAGE_ERROR)
  execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(FIND "${err}" "${USAGE_ERROR}: usage: " at)
  if(NOT result STREQUAL "2" OR NOT at EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} without arguments ended with ${result}, "
                        "expected 2 and \"${USAGE_ERROR}: usage: ...\" on standard error:\n${err}")
  endif()
endif()
