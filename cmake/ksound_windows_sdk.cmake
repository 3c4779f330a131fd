# The Windows SDK (cpack -G ZIP in the Windows build): ksound.dll, the
# headers, and an import library for each tool chain, both naming exactly
# what the .def file exports. MinGW links libksound.dll.a, which the linker
# writes beside the DLL. MSVC links ksound.lib, made from the .def file by
# LLVM's dlltool in Microsoft's short import format: binutils' dlltool writes
# import objects without the safe-exception-handler mark, which Microsoft's
# linker refuses in 32-bit programs linked with /SAFESEH.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_dlltool_machine i386:x86-64)
else()
  set(_dlltool_machine i386)
endif()
find_program(KSOUND_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(KSOUND_LLVM_DLLTOOL)
  set(_dlltool ${KSOUND_LLVM_DLLTOOL})
else()
  message(WARNING "llvm-dlltool not found (Debian package llvm): ksound.lib comes from binutils' dlltool and fails MSVC links with /SAFESEH")
  set(_dlltool ${CMAKE_DLLTOOL})
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/ksound.lib
  COMMAND ${_dlltool} -m ${_dlltool_machine} -d ${PROJECT_SOURCE_DIR}/shell/ksound.def
          -D ksound.dll -l ksound.lib
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/shell/ksound.def
  COMMENT "MSVC import library ksound.lib"
  VERBATIM)
add_custom_target(ksound_msvc_import_library ALL DEPENDS ${PROJECT_BINARY_DIR}/ksound.lib)
install(FILES ${PROJECT_BINARY_DIR}/ksound.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
