# Relation and path-type processor.
#
# The builder objects are internal to the library: their test compiles them in.
if(TARGET test_sr_pt_processor_builders)
  set(_qortcl_src ${PROJECT_SOURCE_DIR}/QORPLMImplAdapterQL/QORTCLThreadSafe.m/src)
  target_sources(test_sr_pt_processor_builders PRIVATE
    ${_qortcl_src}/QORA5TCLSROrPTBuilder.cpp
    ${_qortcl_src}/QORA5TCLSRBuilder.cpp
    ${_qortcl_src}/QORA5TCLPTBuilder.cpp)
  target_include_directories(test_sr_pt_processor_builders PRIVATE ${_qortcl_src})
endif()

# The element statuses and domain statuses depend on the force-synchronization flag read at
# load: run the tests that see them once more with "XDRNForceSynchro" set. The expectation
# variable makes the flag test fail if the variable did not reach the library.
foreach(name IN ITEMS test_sr_pt_processor_path_elements test_sr_pt_processor_sync_links
                      test_sr_pt_processor_relation_rows test_sr_pt_processor_path_type_rows)
  if(TARGET ${name})
    add_test(NAME ${name}.ForceSynchro COMMAND ${name})
    set_tests_properties(${name}.ForceSynchro PROPERTIES
      ENVIRONMENT_MODIFICATION "XDRNForceSynchro=set:1;QORTCL_EXPECT_FORCE_SYNCHRO=set:1"
      FAIL_REGULAR_EXPRESSION "FAILED")
  endif()
endforeach()
