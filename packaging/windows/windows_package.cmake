# The Windows build's package: varnelle.exe with the model and its texture beside it, the
# program's working folder as a user unpacks it. `cmake --install` lays it out; `cpack` zips it.
# The icon is a real resource of the executable (varnelle.rc, compiled by windres).
target_sources(varnelle PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows/varnelle.rc)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/windows/varnelle.rc TARGET_DIRECTORY varnelle
  PROPERTIES OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/MAINICON.ico)
# windres resolves the icon's file name from the folder of MAINICON.ico.
target_include_directories(varnelle PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

install(TARGETS varnelle RUNTIME DESTINATION .)
install(FILES ${VARNELLE_ASSETS}/Tiger.x ${VARNELLE_ASSETS}/tiger_skin.bmp DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME varnelle)
set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME varnelle-windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
