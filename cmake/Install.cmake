# What `cmake --install` puts under the prefix, and the Debian package made from it by CPack.
# Only the program and what it reads at run time are installed: no tools, no tests.

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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

# The Debian package (tools/package-deb.sh): library dependencies come from the linked
# libraries through dpkg-shlibdeps; Mesa's drivers are loaded, not linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A live fire and the seasons on your desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop ambience program for X11: a live fire in a floating fireplace window or in a painted room drawn as the desktop wallpaper; frost, mist, snow, leaves and fireflies over every screen; the crackle of the fire and the sounds of the seasons.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
