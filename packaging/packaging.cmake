# Installing the game under any prefix (cmake --install BUILD --prefix P) and its Debian package
# (cpack -G DEB in the build folder). The program finds its files relative to where it lies, so the
# same build works under /usr, /usr/local, ~/.local or any other prefix.
include(GNUInstallDirs)

# Where games go on Debian: the program in games/ (on the default path of /usr and /usr/local), its
# files in share/games/.
set(KOVREL_INSTALL_BINDIR games CACHE STRING "Where the program goes, under the prefix")
set(KOVREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/kovrel CACHE STRING
    "Where the game's own files go, under the prefix")
set(KOVREL_MAINTAINER "Kovrel developers <kovrel@example.org>" CACHE STRING
    "The Debian package's maintainer, Name <address>")

file(RELATIVE_PATH kovrel_data_from_program /prefix/${KOVREL_INSTALL_BINDIR} /prefix/${KOVREL_INSTALL_DATADIR})
target_compile_definitions(kovrel_program PRIVATE KOVREL_DATA_FROM_PROGRAM="${kovrel_data_from_program}")

set(KOVREL_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KOVREL_ICON_SIZES 16 22 24 32 48 64 128 256)

# The icons are drawn by the game itself (tools/make_icons.sh runs this on the committed files).
add_executable(kovrel-icons ${CMAKE_SOURCE_DIR}/tools/icons/make_icons.cpp)
target_link_libraries(kovrel-icons PRIVATE kovrel_program kovrel_script_host)
set_target_properties(kovrel-icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# Manual pages and changelogs are installed compressed, without a time stamp in the header.
set(kovrel_packed ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${kovrel_packed})
foreach(name kovrel.6 kovrel.en.6 changelog)
  add_custom_command(OUTPUT ${kovrel_packed}/${name}.gz
    COMMAND gzip -9 -n -c ${KOVREL_PACKAGING}/${name} > ${kovrel_packed}/${name}.gz
    DEPENDS ${KOVREL_PACKAGING}/${name})
  list(APPEND kovrel_packed_files ${kovrel_packed}/${name}.gz)
endforeach()
# The menu entry and the metainfo with the translated fields of every catalogue (msgfmt merges them,
# one language after the other).
foreach(file org.kovrel.kovrel.desktop org.kovrel.kovrel.metainfo.xml)
  set(kind --xml)
  if(file MATCHES "desktop$")
    set(kind --desktop)
  endif()
  set(template ${KOVREL_PACKAGING}/${file})
  set(steps "")
  set(sources ${template})
  foreach(code ${KOVREL_LANGUAGES})
    list(APPEND steps COMMAND ${KOVREL_MSGFMT} ${kind} --template=${template} -l ${code}
         -o ${kovrel_packed}/${file}.${code} ${CMAKE_SOURCE_DIR}/po/${code}.po)
    set(template ${kovrel_packed}/${file}.${code})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/po/${code}.po)
  endforeach()
  add_custom_command(OUTPUT ${kovrel_packed}/${file} ${steps}
    COMMAND ${CMAKE_COMMAND} -E copy ${template} ${kovrel_packed}/${file}
    DEPENDS ${sources} COMMENT "Translating ${file}" VERBATIM)
  list(APPEND kovrel_packed_files ${kovrel_packed}/${file})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${kovrel_packed_files})
add_dependencies(kovrel packaging_files) # whoever builds the program can install it

# An install, and so the package (cpack builds the install's "preinstall" target first), builds what
# it holds, the programs with their packed files, the catalogues and the page where it was built,
# rather than the whole tree with its tests and tools.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(CODE "
  message(STATUS \"Building the program\")
  cmake_host_system_information(RESULT kovrel_cores QUERY NUMBER_OF_LOGICAL_CORES)
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target kovrel kovrel-relay
                          game_catalogues game_site --parallel \${kovrel_cores}
                  RESULT_VARIABLE kovrel_built)
  if(NOT kovrel_built EQUAL 0)
    message(FATAL_ERROR \"the program does not build\")
  endif()")

install(TARGETS kovrel kovrel-relay RUNTIME DESTINATION ${KOVREL_INSTALL_BINDIR})
# The relay's systemd unit (not enabled; written at install time, when the prefix is known) and a
# sample of its settings file, /etc/kovrel/kovrel-relay.conf.
install(CODE "
  set(KOVREL_RELAY_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${KOVREL_INSTALL_BINDIR}/kovrel-relay\")
  configure_file(\"${KOVREL_PACKAGING}/kovrel-relay.service\" \"${CMAKE_BINARY_DIR}/packaging/kovrel-relay.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/packaging/kovrel-relay.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")")
install(FILES ${KOVREL_PACKAGING}/kovrel-relay.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovrel)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${KOVREL_INSTALL_DATADIR})
# The page the relay serves, where the web build has laid it into the game folder.
install(DIRECTORY ${KOVREL_GAME_DIR}/site DESTINATION ${KOVREL_INSTALL_DATADIR} OPTIONAL)
foreach(code ${KOVREL_LANGUAGES})
  install(FILES ${KOVREL_GAME_DIR}/lang/${code}/kovrel.mo DESTINATION ${KOVREL_INSTALL_DATADIR}/lang/${code})
endforeach()
install(FILES ${kovrel_packed}/org.kovrel.kovrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kovrel_packed}/org.kovrel.kovrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${KOVREL_ICON_SIZES})
  install(FILES ${KOVREL_PACKAGING}/icons/kovrel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kovrel.png)
endforeach()
install(FILES ${kovrel_packed}/kovrel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The English page where man finds it for an English locale.
install(FILES ${kovrel_packed}/kovrel.en.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/en/man6 RENAME kovrel.6.gz)
install(FILES ${KOVREL_PACKAGING}/copyright ${kovrel_packed}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovrel)

# The Debian package: its dependencies come from the libraries the program links (dpkg-shlibdeps), and
# ALSA's, which the speaker opens at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KOVREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based artillery game for 2 to 8 players")
# The long description; CPack puts the summary above it as the synopsis and indents the lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tanks stand on a battlefield whose two sides join, under a night sky with a
moon and stars. In turn each tank sets its barrel angle and firing power,
picks one of twelve weapons and fires under gravity and the turn's wind.
Craters, damage, credits, a weapon shop, computer players and an end-of-game
statistics table follow. Players share one PC, with the keyboard and the
mouse. The game plays in French or in English.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libasound2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
