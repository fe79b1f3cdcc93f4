# cmake --install: the program, the library, the shipped database, the picture, the program's
# class registry, a desktop entry and an icon, where a Linux desktop expects them. The program
# finds its folder and the library by relative paths, so any prefix works.
install(TARGETS cvmensms RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded at run time only, so it sits in a folder of the program's and not on the linker's path.
install(TARGETS cvXMLSend LIBRARY DESTINATION ${CVM_INSTALL_PLUGINS})

file(RELATIVE_PATH CVM_LIBRARY_FROM_DATA /prefix/${CVM_INSTALL_DATA}
     /prefix/${CVM_INSTALL_PLUGINS}/$<TARGET_FILE_NAME:cvXMLSend>)
set(registry "[Classes]\n")
foreach(progId cvxmlsend.xmlsendclass cvxmlsend.xmlmensajes cvxmlsend.xmllistas)
    string(APPEND registry "${progId}=${CVM_LIBRARY_FROM_DATA}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install/classes.ini CONTENT "${registry}")

install(FILES ${CMAKE_BINARY_DIR}/bin/mensajes.mdb ${CMAKE_SOURCE_DIR}/resources/imgfondo.jpg
              ${CMAKE_BINARY_DIR}/install/classes.ini
        DESTINATION ${CVM_INSTALL_DATA})
install(FILES ${CMAKE_SOURCE_DIR}/resources/cvmensms.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/app.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME cvmensms.svg)
