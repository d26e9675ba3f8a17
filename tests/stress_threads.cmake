# The stress test renders rows with the decoder's writer.
if(TARGET test_stress_threads)
  target_link_libraries(test_stress_threads PRIVATE qortcl_core)
  # Many threads over many rows: more time than the default, on a loaded machine too.
  set(QORTCL_DISCOVERED_PROPERTIES_test_stress_threads TIMEOUT 600)
endif()
