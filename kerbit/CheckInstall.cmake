# Installs the library (its runtime and development components, nothing else) into a scratch
# prefix and builds a project outside the tree against it, once through find_package(Kerbit)
# and once through pkg-config.
# Usage: cmake -DBUILD_DIR=<tree build> -DSOURCE_DIR=<kerbit/consumer> -DWORK_DIR=<scratch>
#              -DCOMPILER=<cc> [-DFLAGS=<compile and link flags>] -P CheckInstall.cmake
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_no_device program)
  run(${program})
  # No board on the machine, or one that opens: never success with handle 0.
  if(NOT output MATCHES "^status (17 handle 0|0 handle [1-9][0-9]*)\n$")
    message(FATAL_ERROR "${program} printed: ${output}")
  endif()
endfunction()

foreach(component IN ITEMS runtime development)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component ${component} --prefix ${prefix})
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${COMPILER}
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
expect_no_device(${WORK_DIR}/consumer/consumer_static)
expect_no_device(${WORK_DIR}/consumer/consumer_shared)

file(GLOB_RECURSE pc_files ${prefix}/kerbit.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs kerbit)
string(STRIP "${output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
get_filename_component(libdir ${pc_dir} DIRECTORY)
run(${COMPILER} ${extra} ${SOURCE_DIR}/consumer.c ${pc_flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/consumer_pkgconfig)
expect_no_device(${WORK_DIR}/consumer_pkgconfig)
message(STATUS "installed Kerbit builds and runs through find_package and pkg-config")
