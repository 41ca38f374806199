# Where things go when installed, and the helper every program uses to install
# itself. Included before the sources, so each folder can install its own.
include(GNUInstallDirs)

# Anything installed without naming a component belongs to the game's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Runtime)

# A relocatable install (the default) runs from wherever it is unpacked: the
# programs find our libraries beside them and the pkg-config file finds the
# prefix from its own place. A distribution's package, installed in /usr
# alone, turns it off: no RUNPATH, and the prefix written out.
option(KOVA_RELOCATABLE "Installed files find each other relative to their own place" ON)
# The game itself (the window and the console); /usr/games in a distribution.
set(KOVA_INSTALL_GAMESDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING "Where the game's programs are installed")

file(RELATIVE_PATH KOVA_BIN_TO_LIB "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH KOVA_GAMES_TO_LIB "/${KOVA_INSTALL_GAMESDIR}" "/${CMAKE_INSTALL_LIBDIR}")

# The game's data folder, as the programs look for it beside themselves.
set(KOVA_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/sundertalk")
file(RELATIVE_PATH KOVA_BIN_TO_DATA "/${CMAKE_INSTALL_BINDIR}" "/${KOVA_INSTALL_DATADIR}")
file(RELATIVE_PATH KOVA_GAMES_TO_DATA "/${KOVA_INSTALL_GAMESDIR}" "/${KOVA_INSTALL_DATADIR}")

# kova_install_program(<target> [GAME] [NAME <installed name>])
# Installs the program into bin/ (a GAME into the games folder) and records
# it, so that its man page (man/<name>.1.scd) is built, installed and checked
# against its --help.
function(kova_install_program target)
  cmake_parse_arguments(P "GAME" "NAME" "" ${ARGN})
  if(NOT P_NAME)
    set(P_NAME ${target})
  endif()
  set(destination ${CMAKE_INSTALL_BINDIR})
  set(to_lib ${KOVA_BIN_TO_LIB})
  if(P_GAME)
    set(destination ${KOVA_INSTALL_GAMESDIR})
    set(to_lib ${KOVA_GAMES_TO_LIB})
  endif()
  if(KOVA_RELOCATABLE)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} COMPONENT Runtime)
  set_property(GLOBAL APPEND PROPERTY KOVA_INSTALLED_PROGRAMS "${P_NAME}=${target}")
endfunction()
