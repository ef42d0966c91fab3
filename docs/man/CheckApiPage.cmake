# Fails unless the C API page names every function, every exported variable and every status
# (with its number) that the public header declares, and every macro of the header's version.
# Usage: cmake -DHEADER=<Kerbit.h> -DPAGE=<built Kerbit.3> -P CheckApiPage.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${HEADER} header)
# A ";" would split CMake's lists: every declaration ends in "(" for the scan below.
string(REPLACE ";" "(" header "${header}")
file(READ ${PAGE} page)
# The page's roff escapes: "\-" is a hyphen, font changes are no text.
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")

# The exported functions and variables, the header-only functions and the version macros.
string(REGEX MATCHALL "KERBIT_API [^(]*[ *][A-Za-z_]+\\(" declarations "${header}")
string(REGEX MATCHALL "static inline [^(]*[ *][A-Za-z_]+\\(" inline_functions "${header}")
string(REGEX MATCHALL "#define KERBIT_VERSION_[A-Z]+" version_macros "${header}")
set(missing "")
foreach(item IN LISTS declarations inline_functions version_macros)
  string(REGEX MATCH "([A-Za-z_]+)\\(?$" name "${item}")
  set(name ${CMAKE_MATCH_1})
  if(NOT page MATCHES "(^|[^A-Za-z_])${name}([^A-Za-z_]|$)")
    list(APPEND missing ${name})
  endif()
endforeach()
string(REGEX MATCHALL "KERBIT_[A-Z_]+ = [0-9]+" statuses "${header}")
foreach(status IN LISTS statuses)
  string(REGEX MATCH "^(KERBIT_[A-Z_]+) = ([0-9]+)$" _ "${status}")
  set(name ${CMAKE_MATCH_1})
  set(number ${CMAKE_MATCH_2})
  # In RETURN VALUE: ".BR <number> \" <name>\""
  if(NOT page MATCHES "\\.BR ${number} \" ${name}\"")
    list(APPEND missing "${name} (${number})")
  endif()
endforeach()

list(LENGTH declarations function_count)
list(LENGTH statuses status_count)
if(function_count EQUAL 0 OR status_count EQUAL 0)
  message(FATAL_ERROR "${HEADER}: found no declarations or no statuses: has its form changed?")
endif()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${PAGE} does not describe: ${missing}")
endif()
message(STATUS "${PAGE}: all ${function_count} exported names and ${status_count} statuses")
