# Compiles every public header on its own (twice in one unit, so include guards are tried too)
# and all of them together, as strict C99 and as C++. Headers are globbed when this runs, so a
# new header is checked without touching any list.
#
#   cmake -DCC=<c compiler> -DCXX=<c++ compiler> -DINCLUDE_DIR=<dir holding zorhttp/>
#         -DWORK_DIR=<scratch dir> -P check_headers.cmake
foreach(var CC CXX INCLUDE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_headers.cmake: -D${var}=... is required")
  endif()
endforeach()

set(c_flags -std=c99 -pedantic-errors -Wall -Wextra -Wstrict-prototypes -Werror)
set(cxx_flags -std=c++20 -pedantic-errors -Wall -Wextra -Werror)

file(GLOB headers RELATIVE "${INCLUDE_DIR}" "${INCLUDE_DIR}/zorhttp/*.h")
list(SORT headers)
if(NOT headers)
  message(FATAL_ERROR "no public headers under ${INCLUDE_DIR}/zorhttp")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(units "")
set(all "")
foreach(h ${headers})
  string(MAKE_C_IDENTIFIER "${h}" id)
  file(WRITE "${WORK_DIR}/${id}.c" "#include \"${h}\"\n#include \"${h}\"\nint zor_unit_${id};\n")
  list(APPEND units "${id}")
  string(APPEND all "#include \"${h}\"\n")
endforeach()
file(WRITE "${WORK_DIR}/all_headers.c" "${all}int zor_unit_all;\n")
list(APPEND units all_headers)

set(failed 0)
foreach(u ${units})
  foreach(lang C CXX)
    if(lang STREQUAL "C")
      set(cmd ${CC} ${c_flags} -x c)
    else()
      set(cmd ${CXX} ${cxx_flags} -x c++)
    endif()
    execute_process(
      COMMAND ${cmd} -I "${INCLUDE_DIR}" -fsyntax-only "${WORK_DIR}/${u}.c"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0)
      message(STATUS "ok    ${lang}\t${u}")
    else()
      message("FAIL  ${lang}\t${u}\n${out}")
      math(EXPR failed "${failed} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH headers n)
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} header compile(s) failed")
endif()
message(STATUS "${n} public header(s) compile as C99 and as C++")
