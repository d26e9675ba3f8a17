# The out-of-memory test decodes the examples with the decoder's own pieces; it interposes the
# C++ runtime's catch entry, which needs its symbols exported to the shared libraries.
if(TARGET qortcl_core AND TARGET test_out_of_memory)
  target_link_libraries(test_out_of_memory PRIVATE qortcl_core ${CMAKE_DL_LIBS})
  target_compile_definitions(test_out_of_memory PRIVATE QORTCL_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
                             QORTCL_BINARY="$<TARGET_FILE:qortcl>" QORTCL_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(test_out_of_memory qortcl)
  set_target_properties(test_out_of_memory PROPERTIES ENABLE_EXPORTS ON)
endif()
