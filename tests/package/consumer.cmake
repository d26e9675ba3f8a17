# Configures, builds and runs a consumer project. Arguments: SOURCE_DIR, WORK_DIR, CXX,
# CXX_FLAGS, EXE_LINKER_FLAGS, EXPECT (a regex its output must match); PREFIX, when set, is the
# installed tree it finds the package in; QORTCL_SOURCE, when set, is passed on for a project
# that adds this one as a subdirectory; ABSENT, when set, names a file (relative to WORK_DIR)
# the build must not make.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(args)
if(PREFIX)
  list(APPEND args "-DCMAKE_PREFIX_PATH=${PREFIX}" -DCMAKE_BUILD_TYPE=Release)
endif()
if(QORTCL_SOURCE)
  list(APPEND args "-DQORTCL_SOURCE=${QORTCL_SOURCE}")
endif()
build_consumer("${SOURCE_DIR}" "${WORK_DIR}" ${args})
if(ABSENT AND EXISTS "${WORK_DIR}/${ABSENT}")
  message(FATAL_ERROR "the build made ${ABSENT}, which it should build only when asked for")
endif()
run_step("run" "${WORK_DIR}/consumer")
if(NOT step_output MATCHES "${EXPECT}")
  message(FATAL_ERROR "unexpected output: ${step_output}")
endif()
message(STATUS "${SOURCE_DIR} built and ran")
