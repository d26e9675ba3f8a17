# Takes the C++ example out of README.md, checks that examples/basic/main.cpp is the same
# program, builds it against the installed tree and runs it: its output must be the one the
# README shows. Arguments: README, EXAMPLE, SOURCE_DIR (the consumer project), WORK_DIR, PREFIX,
# CXX, CXX_FLAGS, EXE_LINKER_FLAGS.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# The fenced block that follows the line "<!-- example: NAME -->" in the README, without its
# fence lines.
function(readme_block text name out)
  set(marker "<!-- example: ${name} -->\n")
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no line \"<!-- example: ${name} -->\"")
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  if(NOT rest MATCHES "^```[a-z]*\n")
    message(FATAL_ERROR "the example marker \"${name}\" is not followed by a fenced block")
  endif()
  string(FIND "${rest}" "\n" open)
  math(EXPR open "${open} + 1")
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "the example block \"${name}\" is not closed")
  endif()
  math(EXPR close "${close} + 1")
  string(SUBSTRING "${rest}" 0 ${close} block)
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

file(READ "${README}" readme)
readme_block("${readme}" program program)
readme_block("${readme}" output expected)
file(READ "${EXAMPLE}" example)
if(NOT program STREQUAL example)
  message(FATAL_ERROR "the README's example and ${EXAMPLE} differ: keep them the same program")
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/readme_example.cpp" "${program}")
build_consumer("${SOURCE_DIR}" "${WORK_DIR}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}" -DCMAKE_BUILD_TYPE=Release
               "-DEXAMPLE_SOURCE=${WORK_DIR}/readme_example.cpp")
run_step("run" "${WORK_DIR}/build/readme_example")
if(NOT step_output STREQUAL expected)
  message(FATAL_ERROR "the example printed:\n${step_output}\nthe README shows:\n${expected}")
endif()
message(STATUS "the README's example built against ${PREFIX} and printed what the README shows")
