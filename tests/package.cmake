# The package as a user meets it. package.install installs the built tree into a prefix of
# its own; the checks after it build and run user projects against that tree (each compiled
# with this build's compiler and flags, so that a sanitizer build links).
set(_qortcl_prefix ${CMAKE_CURRENT_BINARY_DIR}/package/prefix)
set(_qortcl_consumer_args
  -DCXX=${CMAKE_CXX_COMPILER} "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}" "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}")

add_test(NAME package.install
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG> -DPREFIX=${_qortcl_prefix}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/package/install.cmake)
set_tests_properties(package.install PROPERTIES FIXTURES_SETUP qortcl_installed)

# find_package(QORTCLThreadSafe) and the imported target, in a C++20 project and in one that
# asks for C++14 (the targets' compile features raise it).
foreach(consumer IN ITEMS install_consumer cxx14_consumer)
  set(name ${consumer})
  if(NOT consumer STREQUAL "install_consumer")
    set(name package.${consumer})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} ${_qortcl_consumer_args} -DPREFIX=${_qortcl_prefix}
            -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/${consumer} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package/${consumer}
            "-DEXPECT=consumer: ok" -P ${CMAKE_CURRENT_SOURCE_DIR}/package/consumer.cmake)
endforeach()

# The README's C++ example, taken out of README.md, built against the installed tree and run.
add_test(NAME package.readme_example
  COMMAND ${CMAKE_COMMAND} ${_qortcl_consumer_args} -DPREFIX=${_qortcl_prefix}
          -DREADME=${PROJECT_SOURCE_DIR}/README.md -DEXAMPLE=${PROJECT_SOURCE_DIR}/examples/basic/main.cpp
          -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/readme_consumer -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package/readme
          -P ${CMAKE_CURRENT_SOURCE_DIR}/package/readme_example.cmake)

# pkg-config --cflags --libs against the installed tree.
find_program(QORTCL_PKG_CONFIG NAMES pkg-config pkgconf)
if(QORTCL_PKG_CONFIG)
  add_test(NAME package.pkg_config
    COMMAND ${CMAKE_COMMAND} ${_qortcl_consumer_args} -DPKG_CONFIG=${QORTCL_PKG_CONFIG} -DPREFIX=${_qortcl_prefix}
            -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/install_consumer/main.cpp
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package/pkg_config
            -P ${CMAKE_CURRENT_SOURCE_DIR}/package/pkg_config.cmake)
endif()

# No absolute source or build path in the two libraries, as built and as installed. Not in
# the sanitizer builds: their checks carry the source file names as the compiler was given
# them, and such builds are not shipped.
find_program(QORTCL_STRINGS NAMES strings)
if(QORTCL_STRINGS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(_qortcl_libs
    $<TARGET_FILE:QORTCLThreadSafe> $<TARGET_FILE:QORPlatform>
    ${_qortcl_prefix}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:QORTCLThreadSafe>
    ${_qortcl_prefix}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:QORPlatform>)
  string(REPLACE ";" "|" _qortcl_libs "${_qortcl_libs}")
  add_test(NAME package.no_absolute_paths
    COMMAND ${CMAKE_COMMAND} -DSTRINGS=${QORTCL_STRINGS} "-DFILES=${_qortcl_libs}"
            "-DPATHS=${PROJECT_SOURCE_DIR}|${PROJECT_BINARY_DIR}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/package/no_absolute_paths.cmake)
endif()

# A user's project that adds this one with add_subdirectory, no option set: it configures and
# builds the libraries afresh.
add_test(NAME package.subdirectory
  COMMAND ${CMAKE_COMMAND} ${_qortcl_consumer_args} -DQORTCL_SOURCE=${PROJECT_SOURCE_DIR}
          -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/subdirectory_consumer
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package/subdirectory "-DEXPECT=consumer: ok"
          -DABSENT=qortcl/tools/qortcl/qortcl
          -P ${CMAKE_CURRENT_SOURCE_DIR}/package/consumer.cmake)

set_tests_properties(install_consumer package.cxx14_consumer package.readme_example PROPERTIES FIXTURES_REQUIRED qortcl_installed)
if(TEST package.pkg_config)
  set_tests_properties(package.pkg_config PROPERTIES FIXTURES_REQUIRED qortcl_installed)
endif()
if(TEST package.no_absolute_paths)
  set_tests_properties(package.no_absolute_paths PROPERTIES FIXTURES_REQUIRED qortcl_installed)
endif()
# They compile projects of their own: give them room.
set_tests_properties(install_consumer package.cxx14_consumer package.readme_example PROPERTIES TIMEOUT 300)
set_tests_properties(package.subdirectory PROPERTIES TIMEOUT 900)
