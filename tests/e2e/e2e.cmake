# End-to-end runs of the example host's programs on loopback: our client against our server,
# curl against our server, nginx serving our client (label e2e), and the robustness runs
# (label robust). Native builds with the host only: the examples directory is read after
# tests/, so this runs at the end of the top-level directory.
function(zor_e2e_tests)
  if(NOT TARGET zorhttp-serve)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(WARNING "python3 not found: end-to-end tests left out")
    return()
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/tests/e2e)
  set(env "ZOR_SERVE=$<TARGET_FILE:zorhttp-serve>" PYTHONDONTWRITEBYTECODE=1)
  if(TARGET zorhttp-get)
    list(APPEND env "ZOR_GET=$<TARGET_FILE:zorhttp-get>")
  endif()
  # Two application threads racing requests and cancels (a ThreadSanitizer build runs it long).
  if(TARGET zorhost)
    add_executable(e2e_soak ${dir}/soak_two_threads.cc)
    target_link_libraries(e2e_soak PRIVATE zorhost)
    list(APPEND env "ZOR_SOAK=$<TARGET_FILE:e2e_soak>")
  endif()
  foreach(pair e2e:ours e2e:perst e2e:curl e2e:nginx robust:framing robust:idle robust:paths robust:soak
      robust:alloc)
    string(REPLACE ":" ";" parts ${pair})
    list(GET parts 0 label)
    list(GET parts 1 name)
    if(NOT EXISTS ${dir}/${label}_${name}.py)
      continue()
    endif()
    add_test(NAME ${label}.${name} COMMAND Python3::Interpreter ${dir}/${label}_${name}.py)
    set_tests_properties(${label}.${name} PROPERTIES ENVIRONMENT "${env}" LABELS ${label}
      TIMEOUT 150 SKIP_RETURN_CODE 77 WORKING_DIRECTORY ${dir})
  endforeach()
endfunction()
