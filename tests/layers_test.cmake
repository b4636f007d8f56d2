# Checks the layer order of the record library: a file of one layer includes
# headers of its own layer and the layers below it only.
#
#   platform < support < records/codec < records/desc < records/core
#            < records/types, records/io < records/tables, records/json
#            < records/sqlite < records/archive
#
# Layers of one rank stand side by side: neither includes the other. Library headers are included by their path from the source root, so a
# quoted include that names no layer (a relative path, converter/, viewer/ ...)
# is reported as well. Every offending line is printed as FILE:LINE.
#
#   cmake [-DNV_ROOT=<source root>] -P tests/layers_test.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT NV_ROOT)
  get_filename_component(NV_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()

set(layer_dirs platform support records/codec records/desc records/core records/types records/io records/tables
               records/json records/sqlite records/archive)
set(layer_names platform support codec desc core types io tables json sqlite archive)
set(layer_ranks 0 1 2 3 4 5 5 6 6 7 8)

# The layer of a path from the source root: its name and rank, or "" / -1.
function(layer_of path out_name out_rank)
  set(${out_name} "" PARENT_SCOPE)
  set(${out_rank} -1 PARENT_SCOPE)
  list(LENGTH layer_dirs count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET layer_dirs ${i} dir)
    string(LENGTH "${dir}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${dir}/")
      list(GET layer_names ${i} name)
      list(GET layer_ranks ${i} rank)
      set(${out_name} ${name} PARENT_SCOPE)
      set(${out_rank} ${rank} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(faults 0)
set(scanned 0)
foreach(dir IN LISTS layer_dirs)
  file(GLOB_RECURSE files RELATIVE ${NV_ROOT} ${NV_ROOT}/${dir}/*)
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR scanned "${scanned} + 1")
    layer_of(${file} own own_rank)
    # One list element per line: characters that CMake lists treat specially
    # are replaced first, so that element N is line N.
    file(READ ${NV_ROOT}/${file} text)
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(line_no 0)
    foreach(line IN LISTS lines)
      math(EXPR line_no "${line_no} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
        continue()
      endif()
      set(quoted ${CMAKE_MATCH_1})
      set(target ${CMAKE_MATCH_2})
      layer_of("${target}" other other_rank)
      if(other_rank EQUAL -1)
        if(quoted STREQUAL "\"")
          message("${file}:${line_no}: ${own} includes \"${target}\", which is no header of the library "
                  "(include library headers by their path from the source root)")
          math(EXPR faults "${faults} + 1")
        endif()
      elseif(other_rank GREATER own_rank)
        message("${file}:${line_no}: ${own} includes ${target} of the layer ${other} above it")
        math(EXPR faults "${faults} + 1")
      elseif(other_rank EQUAL own_rank AND NOT other STREQUAL own)
        message("${file}:${line_no}: ${own} includes ${target} of ${other}; ${own} and ${other} "
                "must not include each other")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "layers: no files under ${NV_ROOT}")
endif()
if(faults GREATER 0)
  message(FATAL_ERROR "layers: ${faults} include(s) break the layer order")
endif()
message(STATUS "layers: ${scanned} files keep the layer order")
