# Installing Tavrix as a library (headers, static libraries, a CMake package so that
# find_package(Tavrix) works), the programs and the model sets, and the .deb packages
# CPack makes of them. Components: dev (library), cli (tavrix and the dataset tools, no Qt),
# gui (tavrix-gui and whatever needs Qt), models, python.
include(CMakePackageConfigHelpers)

set(TAVRIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
set(TAVRIX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tavrix)

# The computing libraries, in link order. Headers include each other as "core/Matrix.h",
# so an installed include/tavrix holds the same folders as the source tree; a program that
# uses them includes <tavrix/core/Matrix.h> (the installed headers are rewritten so, below).
set(TAVRIX_EXPORTED_LIBS)
foreach(lib tavrix_core tavrix_diagnostics tavrix_features tavrix_classifiers tavrix_pipeline
            tavrix_training tavrix_formats)
  list(APPEND TAVRIX_EXPORTED_LIBS ${lib})
  set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
               $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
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
install(FILES ${CMAKE_SOURCE_DIR}/formats/Formats.h DESTINATION ${TAVRIX_INSTALL_INCLUDEDIR}/formats
        COMPONENT dev)
install(CODE "set(TAVRIX_HEADERS_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TAVRIX_INSTALL_INCLUDEDIR}\")
              include(\"${CMAKE_SOURCE_DIR}/cmake/PrefixInstalledIncludes.cmake\")"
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

# A pkg-config file for the page reader's libraries (static: every library they need is in
# Libs and Requires). Its prefix is found from its own place, so a moved tree works too.
file(RELATIVE_PATH TAVRIX_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TAVRIX_PC_TO_PREFIX "${TAVRIX_PC_TO_PREFIX}")
set(TAVRIX_PC_PREFIX "\${pcfiledir}/${TAVRIX_PC_TO_PREFIX}")
if(TAVRIX_PACKAGING)
  set(TAVRIX_PC_PREFIX ${CMAKE_INSTALL_PREFIX})  # a package's tree does not move
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/tavrix.pc.in ${CMAKE_BINARY_DIR}/packaging/tavrix.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tavrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)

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
  add_test(NAME install.completion
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check-completion.sh $<TARGET_FILE:tavrix>
                   ${CMAKE_SOURCE_DIR})
endif()

# What Debian asks of a package beside its files: a copyright file and a changelog in each
# package's doc folder, manual pages made from the programs' own --help (help2man), bash
# completion, and the desktop entry, icons and AppStream metadata of the window. The
# maintainer is set at configure time (TAVRIX_PACKAGE_MAINTAINER, by default from Debian's
# DEBFULLNAME and DEBEMAIL).
option(TAVRIX_PACKAGING "Configure for Debian packages: manual pages are required" OFF)
if(DEFINED ENV{DEBEMAIL})
  set(_tavrix_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  string(STRIP "${_tavrix_maintainer}" _tavrix_maintainer)
else()
  set(_tavrix_maintainer "Tavrix developers <tavrix@example.org>")
endif()
set(TAVRIX_PACKAGE_MAINTAINER "${_tavrix_maintainer}" CACHE STRING
    "Maintainer of the .deb packages, \"Name <address>\"")
set(TAVRIX_RELEASE_DATE 2027-01-03)
set(TAVRIX_CHANGELOG_DATE "Sun, 03 Jan 2027 12:00:00 +0000")
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_pkg}/copyright.in ${_pkg_out}/copyright @ONLY)
configure_file(${_pkg}/copyright-models.in ${_pkg_out}/copyright-models.part @ONLY)
file(READ ${_pkg_out}/copyright _copyright)
file(READ ${_pkg_out}/copyright-models.part _copyright_models)
file(WRITE ${_pkg_out}/models/copyright "${_copyright}${_copyright_models}")
configure_file(${_pkg}/changelog.in ${_pkg_out}/changelog @ONLY)
configure_file(${_pkg}/org.tavrix.Tavrix.metainfo.xml ${_pkg_out}/org.tavrix.Tavrix.metainfo.xml
               @ONLY)
# Debian wants the changelog compressed with gzip -9n (no name, no time stamp).
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${_pkg_out}/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9nc ${_pkg_out}/changelog > ${_pkg_out}/changelog.gz
                   DEPENDS ${_pkg_out}/changelog VERBATIM)
set(_tavrix_doc_outputs ${_pkg_out}/changelog.gz)

# component:package of every package; each gets its copyright file and the changelog.
set(_tavrix_doc_components cli:tavrix models:tavrix-models dev:libtavrix-dev)
if(TAVRIX_BUILD_GUI)
  list(APPEND _tavrix_doc_components gui:tavrix-gui)
endif()
if(TAVRIX_BUILD_PYTHON AND TARGET _tavrix)
  list(APPEND _tavrix_doc_components python:python3-tavrix)
endif()
foreach(entry ${_tavrix_doc_components})
  string(REPLACE ":" ";" fields ${entry})
  list(GET fields 0 component)
  list(GET fields 1 package)
  set(copyright ${_pkg_out}/copyright)
  if(component STREQUAL models)
    set(copyright ${_pkg_out}/models/copyright)
  endif()
  install(FILES ${copyright} ${_pkg_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# Manual pages: "NAME - SUMMARY" for help2man, and the program's target.
set(_tavrix_man_pages
    "tavrix|read Persian digits and letters from page images|cli"
    "tavrix-make-page|lay samples of a data file out on pages, with truth files|cli"
    "tavrix-split-samples|split sample files into a training part and a held-out part|cli")
if(TAVRIX_BUILD_GUI)
  list(APPEND _tavrix_man_pages
       "tavrix-gui|desktop program that reads Persian digits and letters|gui"
       "tavrix-render-glyphs|render the digits or letters of fonts as sample files|gui")
endif()
find_program(HELP2MAN_PROGRAM help2man)
if(TAVRIX_PACKAGING AND NOT HELP2MAN_PROGRAM)
  message(FATAL_ERROR "help2man is needed for the packages' manual pages: apt-get install help2man")
endif()
if(HELP2MAN_PROGRAM)
  foreach(entry ${_tavrix_man_pages})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 program)
    list(GET fields 1 summary)
    list(GET fields 2 component)
    set(page ${_pkg_out}/man/${program}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_out}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN_PROGRAM} --no-info --section=1
              --name=${summary} --version-string=${PROJECT_VERSION}
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${GZIP_PROGRAM} -9nf ${page}
      DEPENDS ${program} VERBATIM)
    list(APPEND _tavrix_doc_outputs ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
else()
  message(STATUS "help2man not found: no manual pages")
endif()
add_custom_target(tavrix_package_docs ALL DEPENDS ${_tavrix_doc_outputs})

install(FILES ${_pkg}/tavrix.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tavrix COMPONENT cli)
if(TAVRIX_BUILD_GUI)
  install(FILES ${_pkg}/org.tavrix.Tavrix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT gui)
  install(FILES ${_pkg_out}/org.tavrix.Tavrix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT gui)
  foreach(size 32 48)
    install(FILES ${CMAKE_SOURCE_DIR}/shell/res/tavrix_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME org.tavrix.Tavrix.png COMPONENT gui)
  endforeach()
endif()

# .deb packages, one per component: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavrix")
set(CPACK_PACKAGE_CONTACT "${TAVRIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads isolated Persian digits and letters from page images")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Stripped programs and modules, their debug symbols in a -dbgsym package each: CPack splits
# them off and strips the files (the build must have them: the package preset compiles
# with -g).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_COMPONENTS_ALL cli gui models dev)
if(TAVRIX_BUILD_PYTHON AND TARGET _tavrix)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tavrix)
set(CPACK_COMPONENT_CLI_DESCRIPTION "Tavrix command line: reads Persian digits and letters from page images and PDFs")
set(CPACK_COMPONENT_CLI_DEPENDS models)
# --annotate needs the drawing module of the window's package.
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS tavrix-gui)

set(CPACK_DEBIAN_GUI_PACKAGE_NAME tavrix-gui)
set(CPACK_COMPONENT_GUI_DESCRIPTION "Tavrix desktop program (Qt 6)")
set(CPACK_COMPONENT_GUI_DEPENDS models)

set(CPACK_DEBIAN_MODELS_PACKAGE_NAME tavrix-models)
set(CPACK_COMPONENT_MODELS_DESCRIPTION "Tavrix model sets for digits and letters")
set(CPACK_DEBIAN_MODELS_PACKAGE_ARCHITECTURE all)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtavrix-dev)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Tavrix static libraries, headers and CMake package")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libleptonica-dev, libpng-dev, libfmt-dev, nlohmann-json3-dev, pkg-config")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tavrix)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Tavrix Python module, with a Dask front end")
set(CPACK_COMPONENT_PYTHON_DEPENDS models)
# The module is built for one Python: it loads only into that version.
get_property(_tavrix_python GLOBAL PROPERTY TAVRIX_PYTHON_VERSION)
if(_tavrix_python)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" _minor ${_tavrix_python})
  math(EXPR _next "${_minor} + 1")
  string(REGEX REPLACE "\\.[0-9]+$" ".${_next}" _tavrix_python_next ${_tavrix_python})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${_tavrix_python}~), python3 (<< ${_tavrix_python_next}), python3-numpy (>= 1:1.21)")
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
include(CPack)
