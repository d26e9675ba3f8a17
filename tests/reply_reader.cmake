# The reply reader again with its baseline (SSE2) cutting, which a processor with AVX2 does not
# take otherwise.
if(TARGET test_reply_reader)
  add_test(NAME test_reply_reader.Baseline COMMAND test_reply_reader)
  set_tests_properties(test_reply_reader.Baseline PROPERTIES
    ENVIRONMENT_MODIFICATION "QORA5_READER_NO_AVX2=set:1"
    FAIL_REGULAR_EXPRESSION "FAILED")
endif()
