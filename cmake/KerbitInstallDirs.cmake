# Install folders of the parts beyond GNUInstallDirs' own, and the relative paths between
# installed files that let a program find its companions from where it lies, in any prefix.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The udev rules folder (relative: under the prefix).
set(KERBIT_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Folder of the udev rule 60-kerbit.rules")

# kerbit_relative_install_path(<out> <from folder> <to folder>): the path from one install
# folder to another, each relative to the prefix or absolute.
function(kerbit_relative_install_path out from to)
  cmake_path(ABSOLUTE_PATH from BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} NORMALIZE)
  cmake_path(ABSOLUTE_PATH to BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} NORMALIZE)
  file(RELATIVE_PATH path ${from} ${to})
  if(path STREQUAL "")
    set(path .)
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()
