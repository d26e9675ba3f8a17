# The JSON sink's test compares it with RapidJSON's writer, which it instantiates (see the
# note on RapidJSON's pointer arithmetic in tools/qortcl/CMakeLists.txt).
if(TARGET qortcl_core AND TARGET test_json_sink)
  target_link_libraries(test_json_sink PRIVATE qortcl_core)
  set_source_files_properties(test_json_sink.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=pointer-overflow")
endif()
