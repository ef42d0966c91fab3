# Fails unless the newest entry of debian/changelog carries the project's version, the one
# source of the version being project(VERSION) in the top CMakeLists.txt.
# Usage: cmake -DCHANGELOG=<debian/changelog> -DVERSION=<project version> -P CheckChangelogVersion.cmake
file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
# "kerbit (1.1.0) unstable; urgency=medium"; a Debian revision ("-1") is not the project's.
if(NOT first_line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line is not a changelog entry: ${first_line}")
endif()
set(packaged ${CMAKE_MATCH_1})
string(REGEX REPLACE "-[^-]*$" "" packaged_upstream "${packaged}")
if(NOT packaged_upstream STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog is at ${packaged}, the project at ${VERSION}: add a "
    "changelog entry for ${VERSION} (dch -v ${VERSION}) or correct project(VERSION)")
endif()
message(STATUS "debian/changelog and the project are both at ${VERSION}")
