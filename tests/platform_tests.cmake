# The platform's own tests need only the platform: link them without the library, so that
# they build and run whatever state the library is in.
file(GLOB QORTCL_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_platform_*.cpp)
foreach(src IN LISTS QORTCL_PLATFORM_TEST_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  if(TARGET ${name})
    set_property(TARGET ${name} PROPERTY LINK_LIBRARIES QORPlatform GTest::gtest GTest::gtest_main)
  endif()
endforeach()
