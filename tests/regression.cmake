# Regression tests of fuzz findings in the decoder's pieces.
if(TARGET test_regression_query_definition)
  if(TARGET qortcl_core)
    target_link_libraries(test_regression_query_definition PRIVATE qortcl_core)
  else()
    set_target_properties(test_regression_query_definition PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()
