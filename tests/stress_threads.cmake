# The stress test renders rows with the decoder's writer.
if(TARGET test_stress_threads)
  target_link_libraries(test_stress_threads PRIVATE qortcl_core)
  set_tests_properties(${test_stress_threads_TESTS} PROPERTIES TIMEOUT 600)
endif()
