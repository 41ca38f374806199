# Where things go when installed, and the helper every program uses to install
# itself. Included before the sources, so each folder can install its own.
include(GNUInstallDirs)

# Anything installed without naming a component belongs to the game's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Runtime)

# Installed programs and libraries find our libraries beside them, so that an
# unpacked or relocated tree runs as it is.
file(RELATIVE_PATH KOVA_BIN_TO_LIB "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set(KOVA_PROGRAM_RPATH "$ORIGIN/${KOVA_BIN_TO_LIB}")

# The game's data folder, as the programs look for it beside themselves.
set(KOVA_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/sundertalk")
file(RELATIVE_PATH KOVA_BIN_TO_DATA "/${CMAKE_INSTALL_BINDIR}" "/${KOVA_INSTALL_DATADIR}")

# kova_install_program(<target> [NAME <installed name>])
# Installs the program into bin/ and records it, so that its man page
# (man/<name>.1.scd) is built, installed and checked against its --help.
function(kova_install_program target)
  cmake_parse_arguments(P "" "NAME" "" ${ARGN})
  if(NOT P_NAME)
    set(P_NAME ${target})
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${KOVA_PROGRAM_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  set_property(GLOBAL APPEND PROPERTY KOVA_INSTALLED_PROGRAMS "${P_NAME}=${target}")
endfunction()
