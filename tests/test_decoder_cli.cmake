# Exit codes and one-line messages of the qortcl command. Included by tests/CMakeLists.txt it
# registers the test; run with cmake -P it runs the cases.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(TARGET qortcl)
    add_test(NAME qortcl.cli
             COMMAND ${CMAKE_COMMAND} -DQORTCL=$<TARGET_FILE:qortcl> -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cli-out -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
  return()
endif()

file(MAKE_DIRECTORY ${WORK})
set(failures 0)
set(query ${EXAMPLES}/attributes/query.json)
file(WRITE ${WORK}/bad.json "{\"columns\": [")
file(WRITE ${WORK}/refused.json
  "{\"columns\":[{\"name\":\"a\"}],\"processors\":[{\"op\":\"AddSDProcessor\",\"subInfo\":0,\"firstColumn\":1,\"count\":50}]}")
file(WRITE ${WORK}/simple.json "{\"columns\":[{\"name\":\"a\"},{\"name\":\"n\",\"kind\":\"int\"}],
  \"processors\":[{\"op\":\"AddAttributeProcessor\",\"subInfo\":0,\"column\":2}]}")
file(WRITE ${WORK}/good.txt "x,1\ny,2\n")
file(WRITE ${WORK}/failing.txt "x,1\ny,z\n")

# name; expected exit code; regex the output (stdout for 0/1, stderr for 2) must match; args...
function(check name want pattern)
  set(args ${ARGN})
  set(input_args)
  list(FIND args "<" at)
  if(NOT at EQUAL -1)
    math(EXPR next "${at} + 1")
    list(GET args ${next} input)
    list(REMOVE_AT args ${next})
    list(REMOVE_AT args ${at})
    set(input_args INPUT_FILE ${input})
  endif()
  execute_process(COMMAND ${QORTCL} ${args} ${input_args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(want EQUAL 2)
    set(text "${err}")
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines nlines)
    if(NOT nlines EQUAL 1)
      message(SEND_ERROR "${name}: the message is not one line: ${err}")
      math(EXPR failures "${failures} + 1")
      set(failures ${failures} PARENT_SCOPE)
    endif()
  else()
    set(text "${out}")
  endif()
  if(NOT rc STREQUAL want OR NOT text MATCHES "${pattern}")
    message(SEND_ERROR "${name}: exit ${rc} (wanted ${want}); stdout: ${out}; stderr: ${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  else()
    message(STATUS "${name}: ok")
  endif()
endfunction()

check("every row succeeds" 0 "^\\{\"line\":1,.*\n\\{\"line\":2," decode ${WORK}/simple.json ${WORK}/good.txt)
check("standard input with -" 0 "\"values\":\\{\"p1\":2\\}" decode ${WORK}/simple.json - < ${WORK}/good.txt)
check("standard input without REPLY" 0 "\"values\":\\{\"p1\":2\\}" decode --threads 3 ${WORK}/simple.json < ${WORK}/good.txt)
check("a row with an error" 1 "\"line\":2,\"ok\":false,\"status\":\"0x80004005\"" decode ${WORK}/simple.json ${WORK}/failing.txt)
check("missing query file" 2 "^qortcl: .*nothere.json: cannot open" decode ${WORK}/nothere.json ${WORK}/good.txt)
check("bad JSON" 2 "^qortcl: .*bad.json: not valid JSON" decode ${WORK}/bad.json ${WORK}/good.txt)
check("refused definition" 2 "/processors/0/count: 50 is outside 1..49" decode ${WORK}/refused.json ${WORK}/good.txt)
check("missing reply file" 2 "^qortcl: cannot open .*nothere.txt" decode ${query} ${WORK}/nothere.txt)
check("reply is a directory" 2 "^qortcl: cannot read .*: Is a directory" decode ${query} ${WORK})
check("no subcommand" 2 "^qortcl: " )
check("unknown option" 2 "^qortcl: " decode --frobnicate ${query})
check("bad thread count" 2 "^qortcl: " decode --threads 0 ${query} ${WORK}/good.txt)
check("help" 0 "Examples:" decode --help)

# expect(NAME EXIT [STDOUT re] [STDERR re] [NOT_STDOUT re] [NOT_STDERR re] [INPUT file]
#        [OUTPUT file] ARGS ...): an exit code 2 must come with exactly one line on stderr.
function(expect)
  cmake_parse_arguments(PARSE_ARGV 0 c "" "NAME;EXIT;STDOUT;STDERR;NOT_STDOUT;NOT_STDERR;INPUT;OUTPUT" "ARGS")
  set(io)
  if(c_INPUT)
    list(APPEND io INPUT_FILE ${c_INPUT})
  endif()
  if(c_OUTPUT)
    list(APPEND io OUTPUT_FILE ${c_OUTPUT})
  else()
    list(APPEND io OUTPUT_VARIABLE out)
  endif()
  execute_process(COMMAND ${QORTCL} ${c_ARGS} ${io} ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(why)
  if(NOT rc STREQUAL c_EXIT)
    string(APPEND why " exit ${rc} (wanted ${c_EXIT});")
  endif()
  if(c_EXIT EQUAL 2)
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines nlines)
    if(NOT nlines EQUAL 1)
      string(APPEND why " the message is not one line;")
    endif()
  endif()
  if(DEFINED c_STDOUT AND NOT out MATCHES "${c_STDOUT}")
    string(APPEND why " stdout does not match ${c_STDOUT};")
  endif()
  if(DEFINED c_STDERR AND NOT err MATCHES "${c_STDERR}")
    string(APPEND why " stderr does not match ${c_STDERR};")
  endif()
  if(DEFINED c_NOT_STDOUT AND out MATCHES "${c_NOT_STDOUT}")
    string(APPEND why " stdout matches ${c_NOT_STDOUT};")
  endif()
  if(DEFINED c_NOT_STDERR AND err MATCHES "${c_NOT_STDERR}")
    string(APPEND why " stderr matches ${c_NOT_STDERR};")
  endif()
  if(why)
    message(SEND_ERROR "${c_NAME}:${why}\nstdout: ${out}\nstderr: ${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  else()
    message(STATUS "${c_NAME}: ok")
  endif()
endfunction()

set(simple ${WORK}/simple.json)
file(ARCHIVE_CREATE OUTPUT ${WORK}/good.txt.gz PATHS ${WORK}/good.txt FORMAT raw COMPRESSION GZip)
file(ARCHIVE_CREATE OUTPUT ${WORK}/good.txt.zst PATHS ${WORK}/good.txt FORMAT raw COMPRESSION Zstd)
file(COPY_FILE ${WORK}/good.txt.gz ${WORK}/junk.txt.gz)
file(APPEND ${WORK}/junk.txt.gz "junk")

# Conventions.
expect(NAME "version" EXIT 0 ARGS --version
       STDOUT "^qortcl [0-9]+\\.[0-9]+\\.[0-9]+\nlibrary QORTCLThreadSafe [0-9]+\\.[0-9]+\\.[0-9]+, output schema 2\n$")
expect(NAME "unknown subcommand" EXIT 2 ARGS frobnicate ${simple}
       STDERR "^qortcl: unknown subcommand 'frobnicate' \\(subcommands: decode")
expect(NAME "option before an unknown subcommand" EXIT 2 ARGS --frobnicate STDERR "^qortcl: ")
foreach(help "decode;--help" "--help-all")
  expect(NAME "help ${help}" EXIT 0 ARGS ${help} STDOUT "--no-progress" NOT_STDOUT "\\{(false|true)\\}")
endforeach()
expect(NAME "query is a directory" EXIT 2 ARGS decode ${WORK} ${WORK}/good.txt
       STDERR "^qortcl: .*: cannot read the file: Is a directory\n$")
foreach(threads 1 3)
  expect(NAME "output device full (--threads ${threads})" EXIT 2 OUTPUT /dev/full
         ARGS decode --threads ${threads} ${simple} ${WORK}/good.txt
         STDERR "^qortcl: cannot write the output: No space left on device\n$")
endforeach()
expect(NAME "default threads follow the affinity" EXIT 0 ARGS decode --summary ${simple} ${WORK}/good.txt
       STDERR " on [0-9]+ threads?\n")
find_program(TASKSET taskset)
if(TASKSET)
  execute_process(COMMAND ${TASKSET} -c 0 ${QORTCL} decode --summary ${simple} ${WORK}/good.txt
                  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT err MATCHES " on 1 thread\n")
    message(SEND_ERROR "one CPU allowed: not one thread: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endif()

# Filters and bounds.
expect(NAME "errors only" EXIT 1 ARGS decode --errors-only ${simple} ${WORK}/failing.txt
       STDOUT "^\\{\"line\":2,[^\n]*\n$")
expect(NAME "errors only, none" EXIT 0 ARGS decode --errors-only ${simple} ${WORK}/good.txt STDOUT "^$")
foreach(budget 1 1K 64M 2GiB)
  expect(NAME "memory budget ${budget}" EXIT 0 ARGS decode --threads 3 --memory-budget ${budget} ${simple} ${WORK}/good.txt
         STDOUT "^\\{\"line\":1,[^\n]*\n\\{\"line\":2,[^\n]*\n$")
endforeach()
foreach(budget abc 0 12Q 1KK)
  expect(NAME "memory budget ${budget} refused" EXIT 2 ARGS decode --memory-budget ${budget} ${simple} ${WORK}/good.txt
         STDERR "^qortcl: --memory-budget: '${budget}' is not a size")
endforeach()

# Compressed input, from a file or standard input.
foreach(ext gz zst)
  expect(NAME "${ext} capture" EXIT 0 ARGS decode ${simple} ${WORK}/good.txt.${ext}
         STDOUT "^\\{\"line\":1,[^\n]*\n\\{\"line\":2,[^\n]*\n$")
  expect(NAME "${ext} capture on standard input" EXIT 0 INPUT ${WORK}/good.txt.${ext} ARGS decode --threads 2 ${simple}
         STDOUT "^\\{\"line\":1,[^\n]*\n\\{\"line\":2,[^\n]*\n$")
endforeach()
expect(NAME "gzip capture with bytes after it" EXIT 2 ARGS decode ${simple} ${WORK}/junk.txt.gz
       STDOUT "\"line\":2" STDERR "^qortcl: cannot read .*junk.txt.gz: the gzip data is corrupt")

# Summary and progress: asked for, or on a terminal; never in a pipe by default.
expect(NAME "summary asked for" EXIT 1 ARGS decode --summary ${simple} ${WORK}/failing.txt
       STDERR "^qortcl: 2 rows, 1 with errors, 2 written; [0-9.]+ KiB in [0-9.]+ s, [0-9]+ rows/s on [0-9]+ threads?\nqortcl: most frequent errors \\(count, first line, text\\):\n +1  line 2 +field 2 \\(n\\): not a 32-bit integer\n$")
expect(NAME "no summary in a pipe" EXIT 1 ARGS decode ${simple} ${WORK}/failing.txt STDERR "^$")
expect(NAME "the last of --summary and --no-summary counts" EXIT 1 ARGS decode --summary --no-summary ${simple} ${WORK}/failing.txt
       STDERR "^$")
expect(NAME "progress asked for, in a pipe" EXIT 0 ARGS decode --progress ${simple} ${WORK}/good.txt
       STDERR "^qortcl: 100\\.0%, 2 rows, 0\\.0 of 0\\.0 MiB, [0-9]+ rows/s\n$" NOT_STDERR "\r")
find_program(SCRIPT script)
if(SCRIPT)
  # script(1) gives qortcl a terminal; what it wrote there comes back on script's output.
  execute_process(COMMAND ${SCRIPT} -qec "'${QORTCL}' decode '${simple}' '${WORK}/failing.txt' > '${WORK}/tty.jsonl'" /dev/null
                  OUTPUT_VARIABLE tty ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 1 OR NOT tty MATCHES "\rqortcl: 100\\.0%, 2 rows, " OR NOT tty MATCHES "qortcl: 2 rows, 1 with errors"
     OR NOT tty MATCHES "most frequent errors")
    message(SEND_ERROR "on a terminal: exit ${rc}, no progress or summary: ${tty} ${err}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "progress and summary on a terminal: ok")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
