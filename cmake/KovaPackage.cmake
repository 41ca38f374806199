# Install rules for the libraries, their headers and the CMake and pkg-config
# packages a game developer builds a host against, the game's data, and the
# Debian package. Included after every target is defined.
include(CMakePackageConfigHelpers)

# The libraries: the runtime files with the game, the link-time name with the
# headers.
if(KOVA_RELOCATABLE)
  set_target_properties(KovaEngine LinkParser PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
target_include_directories(KovaEngine INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS KovaEngine LinkParser EXPORT KovaEngineTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
# Every public header is a host's header: the set is what hosts include.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/core/include/kova
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
  FILES_MATCHING PATTERN "*.h")

set(KOVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KovaEngine)
install(EXPORT KovaEngineTargets NAMESPACE KovaEngine:: DESTINATION ${KOVA_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KovaEngineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KovaEngineConfig.cmake INSTALL_DESTINATION ${KOVA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KovaEngineConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KovaEngineConfig.cmake ${PROJECT_BINARY_DIR}/KovaEngineConfigVersion.cmake
  DESTINATION ${KOVA_CMAKE_DIR} COMPONENT Development)

# pkg-config: the prefix is found from the file's own place, so a staged or
# unpacked tree works as well as /usr.
if(KOVA_RELOCATABLE)
  file(RELATIVE_PATH KOVA_PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" KOVA_PC_PREFIX "${KOVA_PC_PREFIX}")
  set(KOVA_PC_PREFIX "\${pcfiledir}/${KOVA_PC_PREFIX}")
else()
  set(KOVA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
get_target_property(KOVA_ENGINE_DESCRIPTION KovaEngine DESCRIPTION)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kova-engine.pc.in ${PROJECT_BINARY_DIR}/kova-engine.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kova-engine.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# A host built out of tree against a scratch install of this build.
if(KOVA_BUILD_TESTS)
  set(KOVA_PACKAGE_TEST_FLAGS "")
  if(KOVA_SANITIZE)
    set(KOVA_PACKAGE_TEST_FLAGS "-fsanitize=${KOVA_SANITIZE}")
  endif()
  add_test(NAME test_package
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/package-test
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR} -DBINDIR=${KOVA_INSTALL_GAMESDIR}
      -DMANUAL_FROM_PROGRAM=${KOVA_GAMES_TO_DATA}/HowToPlay.html "-DCXX_FLAGS=${KOVA_PACKAGE_TEST_FLAGS}"
      -P ${PROJECT_SOURCE_DIR}/tests/package/RunPackageTest.cmake)
endif()

# The player's manual, in the game's data folder where the window looks.
install(FILES ${PROJECT_SOURCE_DIR}/Documentation/HowToPlay.html DESTINATION ${KOVA_INSTALL_DATADIR})

# The Debian packages: the game (programs, libraries, manual, man pages,
# desktop entry and icons) and the files a host's developer builds with.
# Libraries found by dpkg-shlibdeps become dependencies; what is loaded
# without linking is named here: the parser's English dictionary and Qt's
# display plugins. link-grammar itself is a dependency, never bundled.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sundertalk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sundertalk Packaging Team <packaging@sundertalk.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME sundertalk)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "link-grammar-dictionaries-en, qt6-qpa-plugins")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "conversation game: end a relationship over chat
The player types free English into an instant-messaging window to end a
short relationship; Orvel, a computer-played character, answers. Includes
the chat window, the console and game-host programs, the replay tool for
the character's writers, and the Kova Engine library they share.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkova-engine-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "sundertalk (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Kova Engine: headers and packages for writing a host
The public headers, the CMake package (find_package(KovaEngine)) and the
pkg-config file (kova-engine) for programs that play the character of
Sundertalk in a host of their own.")
include(CPack)
