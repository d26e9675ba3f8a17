# Runs the decoder on every examples/<name>/ folder holding query.json and reply.txt and
# compares its output, byte for byte, with expected.jsonl; also checks the exit code (0 when
# every row succeeded, else 1). Included by tests/CMakeLists.txt it registers the test; run
# with cmake -P it does the comparison.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(TARGET qortcl)
    add_test(NAME qortcl.examples
             COMMAND ${CMAKE_COMMAND} -DQORTCL=$<TARGET_FILE:qortcl>
                     -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples -DWORK=${CMAKE_CURRENT_BINARY_DIR}/examples-out
                     -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
  return()
endif()

file(GLOB queries ${EXAMPLES}/*/query.json)
if(NOT queries)
  message(FATAL_ERROR "no example folder under ${EXAMPLES}")
endif()
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
foreach(query IN LISTS queries)
  get_filename_component(dir ${query} DIRECTORY)
  get_filename_component(name ${dir} NAME)
  if(NOT EXISTS ${dir}/reply.txt OR NOT EXISTS ${dir}/expected.jsonl)
    continue()
  endif()
  foreach(threads 1 4)
    set(out ${WORK}/${name}.${threads}.jsonl)
    execute_process(COMMAND ${QORTCL} decode --no-progress --threads ${threads} ${query} ${dir}/reply.txt
                    OUTPUT_FILE ${out} ERROR_VARIABLE err RESULT_VARIABLE rc)
    file(READ ${dir}/expected.jsonl expected)
    file(READ ${out} actual)
    # Every row that failed carries a status other than 0x00000000 and 0x00000001, or an error.
    string(REGEX MATCH "\"status\":\"0x8|\"errors\":\\[[^]]" failing "${expected}")
    if(failing)
      set(want 1)
    else()
      set(want 0)
    endif()
    if(NOT actual STREQUAL expected)
      message(SEND_ERROR "${name} (--threads ${threads}): output differs from expected.jsonl (see ${out})")
      math(EXPR failures "${failures} + 1")
    elseif(NOT rc STREQUAL want)
      message(SEND_ERROR "${name} (--threads ${threads}): exit code ${rc}, expected ${want}: ${err}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${name} (--threads ${threads}): ok")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} example run(s) failed")
endif()
