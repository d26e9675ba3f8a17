# The export check reads the built library with nm and the public headers for the names they
# export.
if(TARGET test_exports)
  target_compile_definitions(test_exports PRIVATE
    QORTCL_LIBRARY_FILE="$<TARGET_FILE:QORTCLThreadSafe>"
    QORTCL_INTERFACES_DIR="${PROJECT_SOURCE_DIR}/QORPLMImplAdapterQL/interfaces")
endif()
