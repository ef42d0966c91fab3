# Optional parts of the build: each is switched by one cache variable, AUTO, ON or OFF.
#
#   AUTO (the default)  build the part when what it needs is found, and say which way it went
#   ON                  build it; a missing dependency fails the configure
#   OFF                 leave it out without looking for anything
#
# In the part's own CMakeLists.txt:
#
#   if(KERBIT_REPORT)                       # AUTO or ON: look for what the part needs, quietly
#     find_package(PkgConfig QUIET)
#     ...
#   endif()
#   kerbit_part(KERBIT_REPORT FOUND GLPK_FOUND MISSING "GLPK (Debian: libglpk-dev)")
#   if(NOT KERBIT_REPORT_ENABLED)
#     return()
#   endif()
#
# kerbit_part sets <NAME>_ENABLED in the caller's scope and records the decision for the
# summary printed at the end of the configure. FOUND takes variable names, all of which must
# be true (empty: the part needs nothing beyond the platform).
include_guard(GLOBAL)
include(FeatureSummary)

# The switch's value as AUTO, ON or OFF; CMake's other true and false words (YES, 1, FALSE...)
# count as ON and OFF.
function(kerbit_part_value name out)
  string(TOUPPER "${${name}}" value)
  if(value STREQUAL "AUTO")
    set(${out} AUTO PARENT_SCOPE)
  elseif(value MATCHES "^(ON|YES|TRUE|Y|1)$")
    set(${out} ON PARENT_SCOPE)
  elseif(value MATCHES "^(OFF|NO|FALSE|N|0)$")
    set(${out} OFF PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${name} is '${${name}}': it takes AUTO, ON or OFF")
  endif()
endfunction()

# Declares the switch of one optional part; its description goes into the summary.
function(kerbit_part_option name description)
  set(${name} AUTO CACHE STRING "${description}: AUTO (when its dependencies are found), ON or OFF")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
  kerbit_part_value(${name} value)
  set_property(GLOBAL PROPERTY KERBIT_PART_DESCRIPTION_${name} "${description}")
  set_property(GLOBAL APPEND PROPERTY KERBIT_PARTS ${name})
endfunction()

# Decides whether the part NAME is built; see the top of this file.
function(kerbit_part name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MISSING" "FOUND")
  get_property(description GLOBAL PROPERTY KERBIT_PART_DESCRIPTION_${name})
  if(NOT description)
    message(FATAL_ERROR "kerbit_part(${name}): no kerbit_part_option(${name} ...) declared it")
  endif()
  kerbit_part_value(${name} wanted)

  set(found TRUE)
  foreach(variable IN LISTS arg_FOUND)
    if(NOT ${variable})
      set(found FALSE)
    endif()
  endforeach()

  if(wanted STREQUAL "OFF")
    set(enabled FALSE)
    set(why "switched off")
  elseif(found)
    set(enabled TRUE)
    if(wanted STREQUAL "AUTO")
      set(why "AUTO: found what it needs")
    else()
      set(why "switched on")
    endif()
  elseif(wanted STREQUAL "ON")
    message(FATAL_ERROR "${name}=ON, but ${description} cannot be built: missing ${arg_MISSING}.\n"
      "Install it, or configure with -D${name}=AUTO or OFF.")
  else()
    set(enabled FALSE)
    set(why "AUTO: missing ${arg_MISSING}")
  endif()

  if(enabled)
    message(STATUS "${name}: building ${description} (${why})")
  else()
    message(STATUS "${name}: not building ${description} (${why})")
  endif()
  set_property(GLOBAL PROPERTY KERBIT_PART_DECIDED_${name} TRUE)
  add_feature_info(${name} enabled "${description} (${why})")
  set(${name}_ENABLED ${enabled} PARENT_SCOPE)
endfunction()

# Prints which parts are built. A part switched ON that no folder decided (its folder is not
# in this source tree, or left out on this platform) fails the configure.
function(kerbit_part_summary)
  get_property(parts GLOBAL PROPERTY KERBIT_PARTS)
  foreach(name IN LISTS parts)
    get_property(decided GLOBAL PROPERTY KERBIT_PART_DECIDED_${name})
    if(NOT decided)
      get_property(description GLOBAL PROPERTY KERBIT_PART_DESCRIPTION_${name})
      kerbit_part_value(${name} wanted)
      if(wanted STREQUAL "ON")
        message(FATAL_ERROR "${name}=ON, but ${description} is not part of this build")
      endif()
      add_feature_info(${name} FALSE "${description} (not part of this build)")
    endif()
  endforeach()
  feature_summary(WHAT ENABLED_FEATURES DISABLED_FEATURES QUIET_ON_EMPTY)
endfunction()
