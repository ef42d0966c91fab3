# kerbit_preload_library(<name> <source>...): a shared library meant for LD_PRELOAD into
# programs that may be sanitized or not. It carries no sanitizer runtime of its own (the
# sanitizer flags of the asan build are taken off again), exports only what it marks visible,
# and reaches the functions it wraps through dlsym.
function(kerbit_preload_library name)
  add_library(${name} SHARED ${ARGN})
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${name} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_target_properties(${name} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE -fvisibility=hidden -U_FORTIFY_SOURCE)
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(${name} PROPERTIES C_STANDARD 11)
endfunction()
