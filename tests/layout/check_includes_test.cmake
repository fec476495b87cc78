# The include check on a small planted tree: it must fail and name each
# planted upward or sideways include, leave the allowed ones unnamed, and
# pass once the faults are taken out, so it can never pass everything.
#
# Usage: cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch dir> -P check_includes_test.cmake
cmake_minimum_required(VERSION 3.16)
set(tree "${WORK}/planted")
file(REMOVE_RECURSE "${tree}")

function(plant file)
  string(REPLACE ";" "\n" text "${ARGN}")
  file(WRITE "${tree}/${file}" "${text}\n")
endfunction()

function(run_check result output)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${tree} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} "${rc}" PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# Allowed: the own folder, folders below, the type tables' two exempt
# folders, anything in tests/ and bench/, system headers.
plant(support/util.cpp "#include \"support/util.h\"" "#include <cstdio>")
plant(ndx/avl.cpp "#include \"ndx/avl.h\"" "#include \"support/alloc.h\"")
plant(MAT/matrix.cpp "#include \"MAT/matrix.h\"" "#include \"support/alloc.h\"")
plant(model/typtab.cpp "#include \"model/typtab.h\"" "#include \"adjust/equations.h\""
      "#include \"report/params.h\"")
plant(adjust/design.cpp "#include \"model/network.h\"" "#include \"MAT/matrix.h\"" "#include \"ndx/table.h\"")
plant(app/gelvo.cpp "#include \"plot/netzplot.h\"" "#include \"report/listing.h\"" "#include \"model/options.h\"")
plant(tests/model/reader_test.cpp "#include \"app/gelvo.h\"")
plant(bench/plot/bench.cpp "#include \"app/gelvo.h\"")

run_check(rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check refuses a tree that keeps the order:\n${out}")
endif()

# Faults: up from the model, sideways between the siblings, a relative path
# up from support/, and the type tables including a folder they are not
# exempt for.
plant(model/reader.cpp "#include \"model/reader.h\"" "#include \"adjust/equations.h\"")
plant(ndx/table.cpp "#include \"MAT/matrix.h\"")
plant(support/messages.cpp "#  include \"../model/options.h\"")
plant(model/typtab.cpp "#include \"model/typtab.h\"" "#include \"adjust/equations.h\""
      "#include \"report/params.h\"" "#include \"plot/scene.h\"")
plant(plot/plotpage.h "#include \"app/gelvo.h\"")

run_check(rc out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passes a tree with planted upward includes:\n${out}")
endif()
foreach(named
    "model/reader.cpp: #include \"adjust/equations.h\""
    "ndx/table.cpp: #include \"MAT/matrix.h\""
    "support/messages.cpp: #include \"../model/options.h\""
    "model/typtab.cpp: #include \"plot/scene.h\""
    "plot/plotpage.h: #include \"app/gelvo.h\"")
  string(FIND "${out}" "${named}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check does not name '${named}':\n${out}")
  endif()
endforeach()
foreach(unnamed "model/typtab.cpp: #include \"adjust/" "model/typtab.cpp: #include \"report/"
    "app/gelvo.cpp" "tests/model/reader_test.cpp" "bench/plot/bench.cpp" "adjust/design.cpp")
  string(FIND "${out}" "${unnamed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check names an allowed include ('${unnamed}'):\n${out}")
  endif()
endforeach()
message(STATUS "the check names every planted fault and nothing else")
