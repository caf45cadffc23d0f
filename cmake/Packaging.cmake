# Installing Tavrix as a library (headers, static libraries, a CMake package so that
# find_package(Tavrix) works), the programs and the model sets, and the .deb packages
# CPack makes of them. Components: dev (library), cli (tavrix and the dataset tools, no Qt),
# gui (tavrix-gui and whatever needs Qt), models, python.
include(CMakePackageConfigHelpers)

set(TAVRIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
set(TAVRIX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tavrix)

# The computing libraries, in link order. Headers include each other as "core/Matrix.h",
# so an installed include/tavrix holds the same folders as the source tree.
set(TAVRIX_EXPORTED_LIBS)
foreach(lib tavrix_core tavrix_diagnostics tavrix_features tavrix_classifiers tavrix_pipeline
            tavrix_training tavrix_formats)
  list(APPEND TAVRIX_EXPORTED_LIBS ${lib})
  set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
               $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:${TAVRIX_INSTALL_INCLUDEDIR}>)
  string(REPLACE "tavrix_" "" short ${lib})
  set_property(TARGET ${lib} PROPERTY EXPORT_NAME ${short})
endforeach()
install(TARGETS ${TAVRIX_EXPORTED_LIBS} EXPORT TavrixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
foreach(dir core diagnostics features classifiers pipeline training)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${TAVRIX_INSTALL_INCLUDEDIR}/${dir}
          COMPONENT dev FILES_MATCHING PATTERN "*.h" PATTERN "tools" EXCLUDE)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/cli/Formats.h DESTINATION ${TAVRIX_INSTALL_INCLUDEDIR}/cli
        COMPONENT dev)
install(EXPORT TavrixTargets NAMESPACE Tavrix:: DESTINATION ${TAVRIX_INSTALL_CMAKEDIR}
        COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TavrixConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TavrixConfig.cmake
                              INSTALL_DESTINATION ${TAVRIX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TavrixConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TavrixConfig.cmake ${CMAKE_BINARY_DIR}/TavrixConfigVersion.cmake
        DESTINATION ${TAVRIX_INSTALL_CMAKEDIR} COMPONENT dev)

# The dataset tools: those without Qt go with the command line, the glyph renderer with
# the window.
install(TARGETS tavrix-split-samples tavrix-make-page RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT cli)
if(TAVRIX_BUILD_GUI)
  install(TARGETS tavrix-render-glyphs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
endif()

# The install test: install into a temporary prefix, then build and run a small program
# against the installed package. A sanitizer build's libraries cannot be linked plainly.
if(TAVRIX_BUILD_TESTS AND NOT TAVRIX_SANITIZE)
  add_test(NAME install.consumer
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR})
  set_tests_properties(install.consumer PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
endif()

# .deb packages, one per component: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavrix")
set(CPACK_PACKAGE_CONTACT "Tavrix developers <tavrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads isolated Persian digits and letters from page images")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_COMPONENTS_ALL cli gui models dev)
if(TAVRIX_BUILD_PYTHON AND TARGET _tavrix)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tavrix)
set(CPACK_COMPONENT_CLI_DESCRIPTION "Tavrix command line: reads Persian digits and letters from page images and PDFs")
set(CPACK_COMPONENT_CLI_DEPENDS models)

set(CPACK_DEBIAN_GUI_PACKAGE_NAME tavrix-gui)
set(CPACK_COMPONENT_GUI_DESCRIPTION "Tavrix desktop program (Qt 6)")
set(CPACK_COMPONENT_GUI_DEPENDS models)

set(CPACK_DEBIAN_MODELS_PACKAGE_NAME tavrix-models)
set(CPACK_COMPONENT_MODELS_DESCRIPTION "Tavrix model sets for digits and letters")
set(CPACK_DEBIAN_MODELS_PACKAGE_ARCHITECTURE all)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtavrix-dev)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Tavrix static libraries, headers and CMake package")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libleptonica-dev, libfmt-dev, nlohmann-json3-dev, pkg-config")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tavrix)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Tavrix Python module, with a Dask front end")
set(CPACK_COMPONENT_PYTHON_DEPENDS models)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
include(CPack)
