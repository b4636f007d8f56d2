# Shows that tests/layers_test.cmake finds what it is there to find: it runs
# the check on a small made-up tree whose files break the layer order in each
# way it knows (and one line-counting trap), then on the same tree with the
# faulty files removed, which must pass.
#
#   cmake -DNV_WORK_DIR=<scratch dir> -P tests/layers_selfcheck.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT NV_WORK_DIR)
  message(FATAL_ERROR "layers_selfcheck: NV_WORK_DIR is not set")
endif()
set(check ${CMAKE_CURRENT_LIST_DIR}/layers_test.cmake)
set(root ${NV_WORK_DIR})

function(fail text)
  file(REMOVE_RECURSE ${root})
  message(FATAL_ERROR "layers_selfcheck: ${text}")
endfunction()

file(REMOVE_RECURSE ${root})
# Allowed: own layer, layers below, system headers. Semicolons, brackets and
# backslashes must not shift the line numbers of the faults after them.
file(WRITE ${root}/records/types/Good.h
     "#pragma once\n#include <vector>\n#include \"records/types/Other.h\"\n#include \"records/core/NVObju.h\"\n"
     "#include \"records/desc/NVRecDesc.h\"\n#include \"records/codec/PropUtl.h\"\n"
     "#include \"support/TextUtl.h\"\n#include \"platform/Classes.h\"\n")
file(WRITE ${root}/records/io/Good.cpp "#include \"records/core/NVObju.h\"\n#include <string>\n")
file(WRITE ${root}/platform/Good.h "#include <cstdint>\n#include \"platform/Other.h\"\n")
file(WRITE ${root}/records/core/Trap.cpp
     "int a[2]; int b = 0; // x \\\n\n[[nodiscard]] int f();\nconst char* s = \"\\\\;\";\n"
     "  #  include \"records/io/NVTreeIO.h\"\n")
# Faults, one per way.
file(WRITE ${root}/records/core/Up.h "#pragma once\n\n#include \"records/types/NVAObju.h\"\n")
file(WRITE ${root}/records/types/Peer.cpp "// peers\n#include \"records/io/NVTreeIO.h\"\n")
file(WRITE ${root}/records/io/Peer.h "#include \"records/types/NVFObju.h\"\n")
file(WRITE ${root}/platform/Angle.cpp "#include <cstdio>\n#include <support/TextUtl.h>\n")
file(WRITE ${root}/support/Outside.cpp "#include \"../records/core/NVObju.h\"\n#include \"converter/Convert.h\"\n")
file(WRITE ${root}/records/codec/Desc.h "#include \"records/desc/NVErrors.h\"\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DNV_ROOT=${root} -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(rc EQUAL 0)
  fail("the check passed a tree that breaks the layer order:\n${out}")
endif()
foreach(expected
        "records/core/Trap.cpp:5: core includes records/io/NVTreeIO.h of the layer io above it"
        "records/core/Up.h:3: core includes records/types/NVAObju.h of the layer types above it"
        "records/types/Peer.cpp:2: types includes records/io/NVTreeIO.h of io"
        "records/io/Peer.h:1: io includes records/types/NVFObju.h of types"
        "platform/Angle.cpp:2: platform includes support/TextUtl.h of the layer support above it"
        "support/Outside.cpp:1: support includes \"../records/core/NVObju.h\", which is no header"
        "support/Outside.cpp:2: support includes \"converter/Convert.h\", which is no header"
        "records/codec/Desc.h:1: codec includes records/desc/NVErrors.h of the layer desc above it"
        "layers: 8 include(s) break the layer order")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    fail("the check did not report\n  ${expected}\nit printed:\n${out}")
  endif()
endforeach()

file(REMOVE ${root}/records/core/Trap.cpp ${root}/records/core/Up.h ${root}/records/types/Peer.cpp
     ${root}/records/io/Peer.h ${root}/platform/Angle.cpp ${root}/support/Outside.cpp ${root}/records/codec/Desc.h)
execute_process(COMMAND ${CMAKE_COMMAND} -DNV_ROOT=${root} -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("the check refused a tree that keeps the layer order:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${root})
