# Installs the build into a scratch prefix, checks what a game developer gets
# there, then configures, builds and runs the host in this folder against it.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... [-DCXX_FLAGS=...] -DLIBDIR=lib
#         -DINCLUDEDIR=include -DBINDIR=bin -DMANUAL_FROM_PROGRAM=... -P RunPackageTest.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR WORK_DIR LIBDIR INCLUDEDIR BINDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
set(stage ${WORK_DIR}/stage)
set(host_build ${WORK_DIR}/host)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage})

# The libraries under their sonames, the public headers and nothing else.
foreach(lib KovaEngine LinkParser)
  if(NOT EXISTS ${stage}/${LIBDIR}/lib${lib}.so.1 OR NOT IS_SYMLINK ${stage}/${LIBDIR}/lib${lib}.so)
    message(FATAL_ERROR "lib${lib}.so.1 and its link-time name are not installed in ${LIBDIR}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${stage}/${INCLUDEDIR} ${stage}/${INCLUDEDIR}/*)
foreach(header ${headers})
  if(NOT header MATCHES "^kova/[A-Za-z]+\\.h$")
    message(FATAL_ERROR "installed header outside include/kova/: ${header}")
  endif()
endforeach()
if(NOT "kova/Kova.h" IN_LIST headers)
  message(FATAL_ERROR "kova/Kova.h is not installed")
endif()
# Where the window looks for its manual.
if(DEFINED MANUAL_FROM_PROGRAM AND NOT EXISTS ${stage}/${BINDIR}/${MANUAL_FROM_PROGRAM})
  message(FATAL_ERROR "the manual is not where the window looks: ${BINDIR}/${MANUAL_FROM_PROGRAM}")
endif()

set(ENV{PKG_CONFIG_PATH} ${stage}/${LIBDIR}/pkgconfig)
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${host_build} -DCMAKE_PREFIX_PATH=${stage}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${host_build})
foreach(host host_cmake host_pkgconfig host_clash)
  run(${host_build}/${host})
  message("${host}:\n${out}")
  if(NOT out MATCHES "player: hi\nOrvel \\([a-z]+\\): ")
    message(FATAL_ERROR "${host} printed no reply")
  endif()
endforeach()
