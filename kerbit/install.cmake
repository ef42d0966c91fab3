# Install rules of the device library. Included by kerbit/CMakeLists.txt.
#   runtime      libKerbit.so.1 (Linux)
#   development  Kerbit.h, the static library, the libKerbit.so link, kerbit.pc, the CMake package
#   udev         the rule that gives a board's node to its users (Linux)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES Kerbit.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS ${kerbit_install_targets} EXPORT KerbitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(EXPORT KerbitTargets NAMESPACE Kerbit:: COMPONENT development
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kerbit)
configure_package_config_file(KerbitConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/KerbitConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kerbit)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KerbitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KerbitConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/KerbitConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kerbit COMPONENT development)
# The pkg-config file finds its prefix from where it lies, so a staged install works too.
file(RELATIVE_PATH kerbit_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" kerbit_pc_to_prefix "${kerbit_pc_to_prefix}")
configure_file(kerbit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kerbit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kerbit.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(NOT WIN32)
  install(FILES udev/60-kerbit.rules DESTINATION ${KERBIT_UDEV_RULES_DIR} COMPONENT udev)
endif()
