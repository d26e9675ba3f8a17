# The writer's tests use the decoder's own pieces (qortcl_core).
if(TARGET qortcl_core AND TARGET test_json_lines_writer)
  target_link_libraries(test_json_lines_writer PRIVATE qortcl_core)
endif()
