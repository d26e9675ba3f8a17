# Builds a consumer with the flags "pkg-config --cflags --libs QORTCLThreadSafe" gives for the
# installed tree, and runs it. Arguments: PKG_CONFIG, PREFIX, LIBDIR, SOURCE, WORK_DIR, CXX,
# CXX_FLAGS, EXE_LINKER_FLAGS.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
# Only the installed tree may answer, not a copy elsewhere on the machine.
set(ENV{PKG_CONFIG_LIBDIR} "${PREFIX}/${LIBDIR}/pkgconfig")

run_step("pkg-config --cflags --libs" "${PKG_CONFIG}" --cflags --libs QORTCLThreadSafe)
string(STRIP "${step_output}" pc_flags)
run_step("pkg-config --modversion" "${PKG_CONFIG}" --modversion QORTCLThreadSafe)
string(STRIP "${step_output}" version)
run_step("pkg-config --variable=libdir" "${PKG_CONFIG}" --variable=libdir QORTCLThreadSafe)
string(STRIP "${step_output}" libdir)
if(NOT pc_flags MATCHES "-lQORTCLThreadSafe" OR NOT pc_flags MATCHES "-I[^ ]*/QORTCLThreadSafe")
  message(FATAL_ERROR "pkg-config gave: ${pc_flags}")
endif()
# The flags point into the tree, wherever it was installed.
get_filename_component(libdir "${libdir}" REALPATH)
get_filename_component(want "${PREFIX}/${LIBDIR}" REALPATH)
if(NOT libdir STREQUAL want)
  message(FATAL_ERROR "pkg-config's libdir is ${libdir}, not the tree's ${want}")
endif()

separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${EXE_LINKER_FLAGS} ${pc_flags}")
run_step("compile" "${CXX}" -std=c++20 "-DQORTCL_EXPECTED_VERSION=\"${version}\"" "${SOURCE}"
         -o "${WORK_DIR}/consumer" ${flags} "-Wl,-rpath,${libdir}")
run_step("run" "${WORK_DIR}/consumer")
if(NOT step_output MATCHES "consumer: ok")
  message(FATAL_ERROR "unexpected output: ${step_output}")
endif()
message(STATUS "built with: ${pc_flags}")
