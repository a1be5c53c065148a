# The Debian package (scripts/package): the host and the module under
# /opt/talvexor-exam-browser/ in the layout the host expects (the program beside data/), a
# launcher on the PATH, a desktop entry and the icon in the hicolor theme. The launcher is a
# relative link, so the unpacked tree also starts from any folder.
set(ORV_PACKAGE_NAME talvexor-exam-browser)
set(ORV_INSTALL_DIR opt/${ORV_PACKAGE_NAME})
set(ORV_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-files)

install(TARGETS orv_exam_browser orvctl RUNTIME DESTINATION ${ORV_INSTALL_DIR})
install(TARGETS app audio LIBRARY DESTINATION ${ORV_INSTALL_DIR}/data)
# The machine-wide folder shared with the lab's software (session marker, proctor files).
# The browser runs as the student, so every user may create files in it; the sticky bit lets
# each replace or delete only their own, and without read access nobody lists the others'
# (mode 1733, root-owned). install() knows no sticky bit: chmod sets it in the staged tree,
# from which the package's archive takes it, and postinst sets it again on a PC where an
# earlier package left the folder 0755.
set(ORV_MACHINE_DIR var/lib/${ORV_PACKAGE_NAME})
set(ORV_MACHINE_DIR_MODE 1733)
install(DIRECTORY DESTINATION ${ORV_MACHINE_DIR})
install(CODE "execute_process(COMMAND chmod ${ORV_MACHINE_DIR_MODE}
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORV_MACHINE_DIR}\" COMMAND_ERROR_IS_FATAL ANY)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/postinst.in ${ORV_PACKAGE_STAGE}/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(MAKE_DIRECTORY ${ORV_PACKAGE_STAGE})
file(CREATE_LINK ../../${ORV_INSTALL_DIR}/orv_exam_browser ${ORV_PACKAGE_STAGE}/${ORV_PACKAGE_NAME}
     SYMBOLIC)
install(FILES ${ORV_PACKAGE_STAGE}/${ORV_PACKAGE_NAME} DESTINATION usr/bin)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/${ORV_PACKAGE_NAME}.desktop
        DESTINATION usr/share/applications)

# The hicolor icons are the sizes of the Windows icon group, taken out of host/windows.
find_program(ORV_ICOTOOL icotool REQUIRED)
set(ORV_ICON_SIZES 16 24 32 48 64 256)
set(ORV_ICON_PNGS "")
foreach(size IN LISTS ORV_ICON_SIZES)
  set(png ${ORV_PACKAGE_STAGE}/icons/${size}/${ORV_PACKAGE_NAME}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_PACKAGE_STAGE}/icons/${size}
    COMMAND ${ORV_ICOTOOL} -x -w ${size} -o ${png} ${PROJECT_SOURCE_DIR}/host/windows/resources/app.ico
    DEPENDS ${PROJECT_SOURCE_DIR}/host/windows/resources/app.ico
    VERBATIM)
  list(APPEND ORV_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(orv_package_icons ALL DEPENDS ${ORV_ICON_PNGS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ORV_VERSION_NAME})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_FILE_NAME ${ORV_PACKAGE_NAME}_${ORV_VERSION_NAME}+${ORV_VERSION_CODE}_amd64)
set(CPACK_PACKAGE_CONTACT "SMK Orvanel <it@${ORV_SCHOOL_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Talvexor Exam Browser: locked-down exam browser for school labs")
set(CPACK_DEBIAN_PACKAGE_VERSION ${ORV_VERSION_NAME}+${ORV_VERSION_CODE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ORV_PACKAGE_STAGE}/postinst)
# The fonts are embedded; the sounds play through GStreamer's plug-ins.
# ALSA: the alarms still sound on a PC without a sound server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-alsa")
include(CPack)
