# The query-definition tests use the decoder's own pieces.
if(TARGET qortcl_core AND TARGET test_query_definition)
  target_link_libraries(test_query_definition PRIVATE qortcl_core)
endif()
if(TARGET qortcl_core AND TARGET test_decoder)
  target_link_libraries(test_decoder PRIVATE qortcl_core)
endif()
