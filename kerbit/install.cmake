# Install rules of the device library: header, libraries, pkg-config file and CMake package
# config. Included by kerbit/CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES Kerbit.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT kerbit)
install(TARGETS ${kerbit_install_targets} EXPORT KerbitTargets COMPONENT kerbit
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT kerbit
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT KerbitTargets NAMESPACE Kerbit:: COMPONENT kerbit
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kerbit)
configure_package_config_file(KerbitConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/KerbitConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kerbit)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KerbitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KerbitConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/KerbitConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kerbit COMPONENT kerbit)
# The pkg-config file finds its prefix from where it lies, so a staged install works too.
file(RELATIVE_PATH kerbit_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" kerbit_pc_to_prefix "${kerbit_pc_to_prefix}")
configure_file(kerbit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kerbit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kerbit.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT kerbit)
