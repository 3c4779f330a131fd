# What `cmake --install` puts into the prefix, and the packages made from it:
#   include/ksound/            the public headers (and the host's)
#   lib/libksound.so.1         the library (SONAME libksound.so.1)
#   lib/libksound_host.a       the file system over the system's own files
#   lib/cmake/ksound/          find_package(ksound CONFIG)
#   lib/pkgconfig/             ksound.pc, ksound-host.pc
#   bin/                       the tools
#   share/doc/ksound/          README.md and the tools' manual
# in three components, which are the portable build's three Debian packages
# (cmake/ksound_cpack.cmake): Runtime (the shared library and README.md),
# Development (headers, link library, host library, CMake and pkg-config
# files) and Tools (the tools and their manual).
# The Windows build installs ksound.dll, its MinGW import library
# libksound.dll.a, the MSVC import library ksound.lib, the headers, the
# Win32 file system libksound_host.a and its example.
include(CMakePackageConfigHelpers)

set(KSOUND_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ksound)
set(_exported ksound ksound_headers ksound_host)
install(TARGETS ${_exported} EXPORT ksoundTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(DIRECTORY include/ksound host/include/ksound DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)

install(EXPORT ksoundTargets
  NAMESPACE ksound::
  DESTINATION ${KSOUND_CMAKE_PACKAGE_DIR}
  COMPONENT Development)
configure_package_config_file(cmake/ksoundConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ksoundConfig.cmake
  INSTALL_DESTINATION ${KSOUND_CMAKE_PACKAGE_DIR})
# 1.x builds against any 1.y: the interface tables only grow at the end
# within one major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ksoundConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ksoundConfig.cmake
  ${PROJECT_BINARY_DIR}/ksoundConfigVersion.cmake
  DESTINATION ${KSOUND_CMAKE_PACKAGE_DIR}
  COMPONENT Development)

if(NOT WIN32)
  # The pkg-config files name the prefix they are installed into, which is
  # known only at install time (cmake --install --prefix, cpack).
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    foreach(_pc ksound ksound-host)
      set(_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/\${_pc}.pc\")
      message(STATUS \"Installing: \${_pc_file}\")
      configure_file(\"${PROJECT_SOURCE_DIR}/cmake/\${_pc}.pc.in\" \"\${_pc_file}\" @ONLY)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_pc_file}\")
    endforeach()"
    COMPONENT Development)

  # The tools find the library beside them, wherever the prefix is. A tool
  # of this list that the build does not make is left out.
  set(KSOUND_INSTALLED_TOOLS ksound-play ksound-decode ksound-asset)
  set(_tools)
  foreach(_tool ${KSOUND_INSTALLED_TOOLS})
    if(TARGET ${_tool})
      set_target_properties(${_tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
      list(APPEND _tools ${_tool})
    endif()
  endforeach()
  if(_tools)
    install(TARGETS ${_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
    install(FILES tools/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME tools.md
      COMPONENT Tools)
  endif()
else()
  include(cmake/ksound_windows_sdk.cmake)
endif()

# The project has no licence file yet: its owners have not chosen one.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

# A game that installs ksound with its own files makes its own packages.
if(PROJECT_IS_TOP_LEVEL)
  include(cmake/ksound_cpack.cmake)
endif()
