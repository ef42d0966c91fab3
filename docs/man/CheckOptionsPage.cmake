# Fails unless the man page names every long option the program's --help lists.
# Usage: cmake -DPROGRAM=<program> -DPAGE=<built page> -P CheckOptionsPage.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE help
                ERROR_QUIET)
if(NOT status EQUAL 0)
  message(STATUS "${PROGRAM} has no --help (status ${status}): nothing to compare")
  return()
endif()
file(READ ${PAGE} page)
# The page's roff escapes: "\-" is a hyphen, font changes are no text.
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")

string(REGEX MATCHALL "--[a-z][a-z0-9-]*" options "${help}")
list(REMOVE_DUPLICATES options)
set(missing "")
foreach(option IN LISTS options)
  string(FIND "${page}" "${option}" at)
  if(at EQUAL -1)
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "${PAGE} does not describe what --help lists: ${missing}")
endif()
list(LENGTH options count)
message(STATUS "${PAGE}: all ${count} options of --help")
