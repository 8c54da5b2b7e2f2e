# What `cmake --install` puts under the prefix, and the Debian package made from it by CPack.
# Only the program and what it reads at run time are installed: no tools, no tests.

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sound decoder, loaded when the program first reads a sound file.
install(TARGETS velmora_codecs LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora)

# Runtime assets go to share/velmora under the capitalised names the program looks up;
# the development folders are lower case.
foreach(pair "rooms;Rooms" "sounds;Sounds" "leaves;Leaves")
  list(GET pair 0 from)
  list(GET pair 1 to)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/${from}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/${to})
endforeach()
# A scene's painting is kept in a folder of its own while it is made (scenes/<id>/<id>.jpg)
# but read flat from the installed data (Scenes/<id>.jpg).
file(GLOB scene_paintings CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/scenes/*/*.jpg)
foreach(painting IN LISTS scene_paintings)
  get_filename_component(folder ${painting} DIRECTORY)
  get_filename_component(id ${folder} NAME)
  get_filename_component(file ${painting} NAME)
  if(file STREQUAL "${id}.jpg")
    install(FILES ${painting} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/Scenes)
  endif()
endforeach()

# The desktop entry, its AppStream description and the icon in the hicolor theme.
set(dist ${PROJECT_SOURCE_DIR}/dist)
configure_file(${dist}/org.velmora.Velmora.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/org.velmora.Velmora.metainfo.xml
  @ONLY)
install(FILES ${dist}/org.velmora.Velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.velmora.Velmora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dist}/icons/org.velmora.Velmora.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${dist}/icons/org.velmora.Velmora-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME org.velmora.Velmora.png)
endforeach()

# The manual page, the copyright and the changelog, compressed as Debian wants them
# (gzip -9n: no name or time stamp, the same bytes on every build). Made when configuring:
# configure_file makes a change to either source configure again.
set(VELMORA_MAINTAINER "Velmora developers <developers@velmora.org>" CACHE STRING
  "Maintainer of the Debian package, with a mail address")
set(docs ${CMAKE_CURRENT_BINARY_DIR}/docs)
configure_file(${dist}/velmora.1 ${docs}/velmora.1 @ONLY)
configure_file(${dist}/debian/changelog ${docs}/changelog @ONLY)
configure_file(${dist}/debian/copyright ${docs}/copyright @ONLY)
foreach(file velmora.1 changelog)
  execute_process(COMMAND gzip -9n -c ${docs}/${file} OUTPUT_FILE ${docs}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${docs}/velmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# The Debian package (tools/package-deb.sh): library dependencies come from the linked
# libraries through dpkg-shlibdeps; what the program loads at run time is named here: Mesa's
# drivers and the QML modules the welcome tour imports. The desktop-picture backends run
# gsettings, dconf and xfconf-query when the desktop has them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live fire, painted rooms and lofi scenes on the X11 desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Velmora is a desktop ambience program for X11. It shows a live fire in a
small floating fireplace window, or a painted room or one of 24 animated lofi
scenes as the desktop wallpaper, with frost, mist, snow, falling leaves and
fireflies over every screen.

The fire crackles, the rooms have the sounds of their seasons, and every lofi
scene plays its own synthesised ambience. Everything is switched on and off
from the menu in the system tray.]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libgl1-mesa-dri, qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-window")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, libglib2.0-bin, dconf-cli, xfconf")
include(CPack)
