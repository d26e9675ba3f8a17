# The query-definition and decoder tests use the decoder's own pieces (qortcl_core).
if(TARGET qortcl_core AND TARGET test_query_definition)
  target_link_libraries(test_query_definition PRIVATE qortcl_core)
endif()
if(TARGET qortcl_core AND TARGET test_decoder)
  target_link_libraries(test_decoder PRIVATE qortcl_core)
endif()
