# The signal cases run the qortcl binary of this build as a child process.
if(TARGET test_decoder_signals)
  if(TARGET qortcl)
    target_compile_definitions(test_decoder_signals PRIVATE QORTCL_BINARY="$<TARGET_FILE:qortcl>")
    add_dependencies(test_decoder_signals qortcl)
  else()
    target_compile_definitions(test_decoder_signals PRIVATE QORTCL_BINARY="")
  endif()
endif()
