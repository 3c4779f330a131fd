# The Windows SDK (cpack -G ZIP in the Windows build): ksound.dll, the
# headers, an import library for each tool chain, both naming exactly what
# the .def file exports, the file system OsFileSystem for each tool chain
# and an example. MinGW links libksound.dll.a, which the linker
# writes beside the DLL. MSVC links ksound.lib, made from the .def file by
# LLVM's dlltool in Microsoft's short import format: binutils' dlltool writes
# import objects without the safe-exception-handler mark, which Microsoft's
# linker refuses in 32-bit programs linked with /SAFESEH.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_dlltool_machine i386:x86-64)
  set(_msvc_target x86_64-pc-windows-msvc)
else()
  set(_dlltool_machine i386)
  set(_msvc_target i686-pc-windows-msvc)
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
install(FILES ${PROJECT_BINARY_DIR}/ksound.lib DESTINATION ${CMAKE_INSTALL_LIBDIR}
  COMPONENT Development)

# OsFileSystem for Microsoft's linker: ksound_host.lib, the same sources as
# MinGW's libksound_host.a compiled by clang for the MSVC target. They use
# kernel32 only, declared for that compile in host/msvc-headers/ (there is
# no Microsoft SDK here), so the library links whichever runtime the game
# uses. Without RTTI or exceptions: it neither throws nor casts.
find_program(KSOUND_CLANGXX NAMES clang++ clang++-14)
find_program(KSOUND_LLVM_LIB NAMES llvm-lib llvm-lib-14)
if(KSOUND_CLANGXX AND KSOUND_LLVM_LIB)
  set(_objects)
  foreach(_source os_file_system.cpp os_files_win32.cpp)
    get_filename_component(_name ${_source} NAME_WE)
    set(_object ${PROJECT_BINARY_DIR}/msvc-host/${_name}.obj)
    add_custom_command(OUTPUT ${_object}
      COMMAND ${KSOUND_CLANGXX} --target=${_msvc_target} -std=c++17 -O2 -fno-exceptions -fno-rtti
              ${KSOUND_WARNINGS} -DUNICODE -D_UNICODE
              -isystem ${PROJECT_SOURCE_DIR}/host/msvc-headers
              -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR}/host/include
              -MD -MF ${_object}.d -c ${PROJECT_SOURCE_DIR}/host/${_source} -o ${_object}
      DEPENDS ${PROJECT_SOURCE_DIR}/host/${_source}
      DEPFILE ${_object}.d
      COMMENT "ksound_host.lib: ${_source} for ${_msvc_target}"
      VERBATIM)
    list(APPEND _objects ${_object})
  endforeach()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/ksound_host.lib
    COMMAND ${KSOUND_LLVM_LIB} /nologo /out:${PROJECT_BINARY_DIR}/ksound_host.lib ${_objects}
    DEPENDS ${_objects}
    COMMENT "MSVC static library ksound_host.lib"
    VERBATIM)
  add_custom_target(ksound_msvc_host_library ALL DEPENDS ${PROJECT_BINARY_DIR}/ksound_host.lib)
  install(FILES ${PROJECT_BINARY_DIR}/ksound_host.lib DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Development)
else()
  message(WARNING "clang++ or llvm-lib not found (Debian packages clang, llvm): the SDK has no ksound_host.lib for Microsoft's linker")
endif()

# The example of the SDK, built here too so that it keeps compiling.
install(DIRECTORY examples/windows/ DESTINATION examples COMPONENT Development)
