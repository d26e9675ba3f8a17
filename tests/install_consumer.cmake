# A user's project builds against the tree installed with "cmake --install" into a temporary
# prefix, through find_package(QORTCLThreadSafe). It is compiled with this build's compiler and
# flags, so that a sanitizer build links.
add_test(NAME install_consumer
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DCONFIG=$<CONFIG>
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install_consumer
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_consumer
    -DCXX=${CMAKE_CXX_COMPILER}
    "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
    "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install_consumer/run.cmake)
# It compiles a project of its own: give it room, and keep it apart from parallel runs of
# other install checks.
set_tests_properties(install_consumer PROPERTIES TIMEOUT 300 RESOURCE_LOCK install_prefix)
