# The Windows SDK (cpack -G ZIP in the Windows build): ksound.dll, the
# headers, and an import library for each tool chain. MinGW links
# libksound.dll.a, which the linker writes beside the DLL; MSVC links
# ksound.lib, which dlltool makes from the .def file the DLL exports through,
# so both name exactly what the DLL exports.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_dlltool_machine i386:x86-64)
else()
  set(_dlltool_machine i386)
endif()
set(_msvc_import_library ${PROJECT_BINARY_DIR}/ksound.lib)
add_custom_command(OUTPUT ${_msvc_import_library}
  COMMAND ${CMAKE_DLLTOOL} --machine ${_dlltool_machine}
          --input-def ${PROJECT_SOURCE_DIR}/shell/ksound.def
          --dllname ksound.dll
          --output-lib ${_msvc_import_library}
  DEPENDS ${PROJECT_SOURCE_DIR}/shell/ksound.def
  COMMENT "MSVC import library ksound.lib"
  VERBATIM)
add_custom_target(ksound_msvc_import_library ALL DEPENDS ${_msvc_import_library})
install(FILES ${_msvc_import_library} DESTINATION ${CMAKE_INSTALL_LIBDIR})
