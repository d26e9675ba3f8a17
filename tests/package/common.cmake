# Shared by the package checks (run with cmake -P).

# Runs a command; stops the check with its output when it fails. Its standard output is left
# in step_output.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# Configures and builds a consumer project with this build's compiler and flags (so that a
# sanitizer build links). Extra arguments go to the configure step.
function(build_consumer source_dir build_dir)
  file(REMOVE_RECURSE "${build_dir}")
  run_step("configure ${source_dir}" "${CMAKE_COMMAND}" -S "${source_dir}" -B "${build_dir}"
           "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
           "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}" ${ARGN})
  run_step("build ${source_dir}" "${CMAKE_COMMAND}" --build "${build_dir}" --parallel 2)
endfunction()
