# Installs the build tree into a scratch prefix, builds examples/ against the
# installed package with find_package(NVRecords) and runs the example on the
# sample file. Registered with CTest by CMakeLists.txt:
#
#   cmake -DNV_SOURCE_DIR=... -DNV_BUILD_DIR=... -DNV_WORK_DIR=...
#         -DNV_GENERATOR=... -DNV_CXX_COMPILER=... [-DNV_MAKE_PROGRAM=...]
#         [-DNV_CONFIG=...] [-DNV_LINK_FLAGS=...] -P tests/install_example.cmake
#
# NV_WORK_DIR is removed before and after the run, also when it fails.
cmake_minimum_required(VERSION 3.20)

foreach(var NV_SOURCE_DIR NV_BUILD_DIR NV_WORK_DIR NV_GENERATOR NV_CXX_COMPILER)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "install_example: ${var} is not set")
  endif()
endforeach()

set(prefix ${NV_WORK_DIR}/prefix)
set(example_build ${NV_WORK_DIR}/example)

function(fail text)
  file(REMOVE_RECURSE ${NV_WORK_DIR})
  message(FATAL_ERROR "install_example: ${text}")
endfunction()

# Runs a command; fails with its output when it does not end with status 0.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

set(config_args)
if(NV_CONFIG)
  set(config_args --config ${NV_CONFIG})
endif()

file(REMOVE_RECURSE ${NV_WORK_DIR})
file(MAKE_DIRECTORY ${NV_WORK_DIR})

run("cmake --install" ${CMAKE_COMMAND} --install ${NV_BUILD_DIR} --prefix ${prefix} ${config_args})

# What the install must hold: the three programs, every layer's archive, every
# library header by its path from the source root, the type list, the
# generated include header and the package files.
foreach(program nvf2asc nvfshow nvf)
  if(NOT EXISTS ${prefix}/bin/${program})
    fail("bin/${program} was not installed")
  endif()
endforeach()
foreach(layer platform support codec desc core types io tables json sqlite archive)
  file(GLOB_RECURSE archive ${prefix}/*/libnv_${layer}.a)
  if(NOT archive)
    fail("libnv_${layer}.a was not installed")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${NV_SOURCE_DIR}
     ${NV_SOURCE_DIR}/platform/*.h ${NV_SOURCE_DIR}/support/*.h ${NV_SOURCE_DIR}/records/*.h)
list(APPEND headers records/types/NVRecordTypes.def records/types/NVRecordIncludes.h)
foreach(header IN LISTS headers)
  if(NOT EXISTS ${prefix}/include/nvrecords/${header})
    fail("include/nvrecords/${header} was not installed")
  endif()
endforeach()
# The licence and the third-party notices, beside the package's documentation.
foreach(notice LICENSE THIRD-PARTY-NOTICES.md)
  file(GLOB_RECURSE found ${prefix}/share/doc/*/${notice})
  if(NOT found)
    fail("${notice} was not installed")
  endif()
endforeach()
file(GLOB_RECURSE package_files ${prefix}/*/NVRecordsConfig.cmake ${prefix}/*/NVRecordsConfigVersion.cmake)
list(LENGTH package_files n)
if(NOT n EQUAL 2)
  fail("the package files were not installed (found: ${package_files})")
endif()

# The example, configured against the scratch prefix only.
set(configure ${CMAKE_COMMAND} -S ${NV_SOURCE_DIR}/examples -B ${example_build} -G ${NV_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_CXX_COMPILER=${NV_CXX_COMPILER})
if(NV_MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${NV_MAKE_PROGRAM})
endif()
if(NV_CONFIG)
  list(APPEND configure -DCMAKE_BUILD_TYPE=${NV_CONFIG})
endif()
if(NV_LINK_FLAGS)
  list(APPEND configure -DCMAKE_EXE_LINKER_FLAGS=${NV_LINK_FLAGS})
endif()
run("configuring examples/" ${configure})

file(STRINGS ${example_build}/CMakeCache.txt package_dir REGEX "^NVRecords_DIR:")
string(FIND "${package_dir}" "${prefix}/" at)
if(NOT at GREATER -1)
  fail("examples/ found NVRecords outside the scratch prefix: ${package_dir}")
endif()

run("building examples/" ${CMAKE_COMMAND} --build ${example_build} ${config_args})

file(GLOB_RECURSE example ${example_build}/samples_and_peaks ${example_build}/*/samples_and_peaks)
if(NOT example)
  fail("building examples/ made no samples_and_peaks")
endif()
list(GET example 0 example)
execute_process(COMMAND ${example} ${NV_SOURCE_DIR}/samples/sample.NVF
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The sample file holds one sample, "Std 1", whose method lists two peaks.
set(expected "Std 1: 2 peaks\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  fail("samples_and_peaks printed (status ${rc}):\n${out}${err}\nexpected:\n${expected}")
endif()

file(REMOVE_RECURSE ${NV_WORK_DIR})
message(STATUS "install_example: ${out}")
