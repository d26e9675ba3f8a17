# The hostile-input cases run the qortcl binary of this build (instrumented in the sanitizer
# builds) as a child process.
if(TARGET test_decoder_hostile)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(test_decoder_hostile PRIVATE nlohmann_json::nlohmann_json)
  if(TARGET qortcl)
    target_compile_definitions(test_decoder_hostile PRIVATE QORTCL_BINARY="$<TARGET_FILE:qortcl>")
    add_dependencies(test_decoder_hostile qortcl)
  else()
    target_compile_definitions(test_decoder_hostile PRIVATE QORTCL_BINARY="")
  endif()
  target_compile_definitions(test_decoder_hostile PRIVATE QORTCL_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
endif()
