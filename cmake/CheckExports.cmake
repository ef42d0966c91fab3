# Checks that a shared object makes exactly the EXPECTED names available, nothing more or less.
# Usage: cmake -DNM=<nm> -DLIBRARY=<file> -DEXPECTED=<name,name,...> -P CheckExports.cmake
string(REPLACE "," ";" expected "${EXPECTED}")

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

set(exported "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@version]"
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^@ ]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "${LIBRARY} exports the wrong names.\n"
    "  not exported: ${missing}\n  exported beyond the list: ${extra}")
endif()
message(STATUS "exports exactly: ${exported}")
