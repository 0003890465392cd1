# The build's include check (cmake/layer_includes.cmake) on a layer folder planted with one include
# each: it refuses every way out of the include folders and lets the usual includes through.
#   cmake -DCHECK=cmake/layer_includes.cmake -DWORK=scratch-folder -P includes_test.cmake
set(cases
  "refused|#include \"../screens/weapon_shop.h\""
  "refused|#include \"ballistics/../screens/weapon_shop.h\""
  "refused|  #  include <ui/../../src/screens/weapon_shop.h>"
  "refused|#include \"/work/src/screens/weapon_shop.h\""
  "refused|#include \"ballistics\\\\..\\\\screens\\\\weapon_shop.h\""
  "refused|#include \"..\""
  "allowed|#include \"ballistics/flight.h\""
  "allowed|#include <X11/Xlib.h>"
  "allowed|#include \"ui/..menu.h\""
  "allowed|// #include \"../screens/weapon_shop.h\" was here")
set(failures "")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 expected)
  list(GET parts 1 line)
  math(EXPR n "${n} + 1")
  set(folder ${WORK}/case${n}/ballistics)
  file(REMOVE_RECURSE ${WORK}/case${n})
  file(WRITE ${folder}/flight.cpp "#include \"ballistics/flight.h\"\n${line}\nint x;\n")
  file(WRITE ${folder}/flight.h "#pragma once\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDERS=${folder} -DSTAMP=${WORK}/case${n}/stamp -P ${CHECK}
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  if(expected STREQUAL "refused")
    string(FIND "${said}" "${line}" named)
    if(status EQUAL 0 OR named EQUAL -1 OR EXISTS ${WORK}/case${n}/stamp)
      string(APPEND failures "not refused, or not named: ${line}\n${said}\n")
    endif()
  elseif(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/case${n}/stamp)
    string(APPEND failures "refused: ${line}\n${said}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
