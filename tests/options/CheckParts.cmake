# The AUTO/ON/OFF switches of cmake/KerbitParts.cmake, case by case, each a configure of a tiny
# project with one part.
# Usage: cmake -DMODULE=<KerbitParts.cmake> -DPROJECT=<project folder> -DWORK_DIR=<scratch>
#              -P CheckParts.cmake
# switch value, dependency found, expected: built, skipped or an error matching the text
set(cases
  "AUTO|TRUE|built"
  "AUTO|FALSE|skipped"
  "auto|FALSE|skipped"
  "ON|TRUE|built"
  "yes|TRUE|built"
  "ON|FALSE|error:PART_X=ON, but the part x cannot be built: missing libx"
  "OFF|TRUE|skipped"
  "0|TRUE|skipped"
  "maybe|TRUE|error:PART_X is 'maybe': it takes AUTO, ON or OFF")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 value)
  list(GET fields 1 have)
  list(GET fields 2 expected)
  set(build ${WORK_DIR}/case${index})
  math(EXPR index "${index} + 1")
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT} -B ${build}
                          -DKERBIT_PARTS_MODULE=${MODULE} -DPART_X=${value} -DHAVE_X=${have}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected MATCHES "^error:(.*)")
    set(text "${CMAKE_MATCH_1}")
    string(FIND "${output}" "${text}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "PART_X=${value}, found ${have}: expected the error '${text}'\n")
    endif()
    continue()
  endif()
  if(NOT status EQUAL 0)
    string(APPEND failures "PART_X=${value}, found ${have}: the configure failed: ${output}\n")
    continue()
  endif()
  file(READ ${build}/enabled.txt enabled)
  if(expected STREQUAL "built")
    set(want TRUE)
  else()
    set(want FALSE)
  endif()
  # The decision is said at the configure, with the reason.
  if(NOT enabled STREQUAL want OR NOT output MATCHES "PART_X: (building|not building) the part x")
    string(APPEND failures "PART_X=${value}, found ${have}: expected ${expected}, "
                           "PART_X_ENABLED is '${enabled}'; printed: ${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${index} switch cases as expected")
