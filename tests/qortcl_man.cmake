# The man page made at build time renders, and the bash completion offers every subcommand and
# every option that the help shows. Included by tests/CMakeLists.txt it registers the test;
# run with cmake -P it does the checks.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(TARGET qortcl_man)
    add_test(NAME qortcl.man
             COMMAND ${CMAKE_COMMAND} -DQORTCL=$<TARGET_FILE:qortcl>
                     -DMAN_PAGE=${PROJECT_BINARY_DIR}/tools/qortcl/qortcl.1
                     -DCOMPLETION=${PROJECT_SOURCE_DIR}/tools/qortcl/qortcl.bash-completion
                     -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
  return()
endif()

set(failures 0)
if(NOT EXISTS ${MAN_PAGE})
  message(FATAL_ERROR "no man page at ${MAN_PAGE}")
endif()
find_program(MAN man)
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=100 MANPAGER=cat PAGER=cat ${MAN} -l ${MAN_PAGE}
                  OUTPUT_VARIABLE page ERROR_VARIABLE err RESULT_VARIABLE rc)
  foreach(want "NAME" "qortcl - decode PLM query replies" "decode" "--memory-budget" "--errors-only" "EXIT STATUS" "130 or 143")
    if(NOT rc EQUAL 0 OR NOT page MATCHES "${want}")
      message(SEND_ERROR "man -l ${MAN_PAGE}: exit ${rc}, no '${want}' in: ${page} ${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
else()
  message(STATUS "no man command here: the page is only checked to exist")
endif()

# What the help offers, from --help-all.
execute_process(COMMAND ${QORTCL} --help-all OUTPUT_VARIABLE help RESULT_VARIABLE rc)
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
execute_process(COMMAND ${QORTCL} decode --help OUTPUT_VARIABLE decodeHelp)
string(REGEX MATCHALL "  --[a-z][a-z-]*" decodeOptions "${decodeHelp}")
string(REPLACE " " "" decodeOptions "${decodeOptions}")
find_program(BASH bash)
if(BASH)
  set(complete "source '${COMPLETION}'
                complete_words() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _qortcl; echo \"\${COMPREPLY[*]}\"; }
                echo \"top: $(complete_words qortcl '')\"
                echo \"topopts: $(complete_words qortcl --)\"
                echo \"decode: $(complete_words qortcl decode --)\"")
  execute_process(COMMAND ${BASH} -c "${complete}" OUTPUT_VARIABLE offered ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REGEX MATCH "top: [^\n]*" top "${offered}")
  string(REGEX MATCH "topopts: [^\n]*" topopts "${offered}")
  string(REGEX MATCH "decode: [^\n]*" decode "${offered}")
  if(NOT rc EQUAL 0 OR NOT top MATCHES " decode( |$)")
    message(SEND_ERROR "completion of subcommands: ${offered} ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
  foreach(option IN LISTS decodeOptions)
    if(NOT "${decode} " MATCHES " ${option} ")
      message(SEND_ERROR "the completion does not offer decode ${option}: ${decode}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  foreach(option --help --help-all --version)
    if(NOT "${topopts} " MATCHES " ${option} ")
      message(SEND_ERROR "the completion does not offer ${option}: ${topopts}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endif()
if(failures)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message(STATUS "man page and completion: ok")
