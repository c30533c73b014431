# Installs the built library into a fresh prefix, then builds hosts against
# that tree alone and runs them: a C host through the CMake package and
# through pkg-config, and a Fortran host with the installed module source.
# Variables: BUILD_DIR, WORK, HOST_SOURCE_DIR, FORTRAN_HOST_SOURCE (empty
# without Fortran), C_COMPILER, Fortran_COMPILER, SANITIZE_FLAGS,
# C_LINK_FLAGS (extra flags for linking the C host).
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/xsect.h include/xsect.f90 lib/pkgconfig/xsect.pc lib/cmake/xsect/xsectConfig.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB libs ${prefix}/lib/libxsect.so.*.*.*)
if(NOT libs)
  message(FATAL_ERROR "no versioned library in ${prefix}/lib")
endif()

set(fortran OFF)
if(FORTRAN_HOST_SOURCE)
  set(fortran ON)
endif()
run(${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK}/host -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_Fortran_COMPILER=${Fortran_COMPILER}
    "-DCMAKE_C_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_Fortran_FLAGS=${SANITIZE_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}"
    "-DHOST_C_LINK_FLAGS=${C_LINK_FLAGS}"
    -DHOST_FORTRAN=${fortran} -DFORTRAN_HOST_SOURCE=${FORTRAN_HOST_SOURCE})
run(${CMAKE_COMMAND} --build ${WORK}/host)
run(${WORK}/host/host_c ${WORK}/c_package)
message(STATUS "${last_output}")
if(fortran)
  run(${WORK}/host/host_f ${WORK}/fortran)
  message(STATUS "${last_output}")
endif()

# pkg-config: the guide's line builds the same host, which then runs with
# the loader's own search path alone (the tree is installed outside it).
# Without the run path it does not start: xsect.pc carries none.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is not installed")
endif()
set(guide_line "$(pkg-config --cflags --libs xsect) -Wl,-rpath,$(pkg-config --variable=libdir xsect)")
string(REPLACE "pkg-config" "${PKG_CONFIG}" line "${guide_line}")
set(env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
set(cc "${C_COMPILER} ${SANITIZE_FLAGS} ${C_LINK_FLAGS} ${HOST_SOURCE_DIR}/host.c")
run(${env} sh -c "${cc} ${line} -lm -o ${WORK}/host_pc")
run(${env} ${WORK}/host_pc ${WORK}/c_pkgconfig)
message(STATUS "${last_output}")
run(${env} sh -c "${cc} $(${PKG_CONFIG} --cflags --libs xsect) -lm -o ${WORK}/host_pc_no_rpath")
execute_process(COMMAND ${env} ${WORK}/host_pc_no_rpath ${WORK}/c_no_rpath
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "libxsect\\.so\\.0")
  message(FATAL_ERROR "a host without the run path started (${rc}): ${out}${err}")
endif()
