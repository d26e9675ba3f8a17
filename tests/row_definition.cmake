# The force-synchronization flag is read from the environment when the library is loaded:
# run its test with "XDRNForceSynchro" set to a value that reads as false, set empty, and unset.
foreach(variant IN ITEMS SetToZero SetEmpty Unset)
  add_test(NAME ForceSynchro.${variant} COMMAND test_row_definition --gtest_filter=ForceSynchro.*)
  # The filter must select the test: a run of no test would pass.
  set_tests_properties(ForceSynchro.${variant} PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
    FAIL_REGULAR_EXPRESSION "FAILED")
endforeach()
set_tests_properties(ForceSynchro.SetToZero PROPERTIES
  ENVIRONMENT_MODIFICATION "XDRNForceSynchro=set:0;QORTCL_EXPECT_FORCE_SYNCHRO=set:1")
set_tests_properties(ForceSynchro.SetEmpty PROPERTIES
  ENVIRONMENT_MODIFICATION "XDRNForceSynchro=set:;QORTCL_EXPECT_FORCE_SYNCHRO=set:1")
set_tests_properties(ForceSynchro.Unset PROPERTIES
  ENVIRONMENT_MODIFICATION "XDRNForceSynchro=unset:;QORTCL_EXPECT_FORCE_SYNCHRO=set:0")
