# The box renderer's test compares its lines with RapidJSON's writer, as the sink's test does
# (see the note on RapidJSON's pointer arithmetic in tools/qortcl/CMakeLists.txt).
if(TARGET qortcl_core AND TARGET test_box_renderer)
  target_link_libraries(test_box_renderer PRIVATE qortcl_core)
  set_source_files_properties(test_box_renderer.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=pointer-overflow")
endif()
