# Packages made from the install rules: `cpack -G DEB` in the portable build
# (ksound_1.0.0_amd64.deb: library, headers, CMake and pkg-config files,
# tools), `cpack -G ZIP` in the Windows build (ksound-1.0.0-win32.zip).
set(CPACK_PACKAGE_NAME ksound)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Game sound library: WAV effects with eight voices, streamed MP3 music, zone-driven background music")
set(CPACK_PACKAGE_DESCRIPTION "One entry point, CreateSound, gives a game an ISound: WAV sound effects \
(PCM and stereo IMA ADPCM, eight voices each), MP3 music streamed through the library's own \
MPEG audio Layer III decoder, and zone-driven background music with fades and playlists through \
IMusicControl. This package holds the portable library libksound.so.1 on the library's own \
software mixer (SDL2 for the sound card), its headers, CMake and pkg-config files, the \
ordinary-file host library and the tools ksound-play, ksound-decode and ksound-asset.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_VENDOR "ksound developers")
set(CPACK_PACKAGE_CONTACT "ksound developers <ksound@invalid>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  math(EXPR _bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(CPACK_PACKAGE_FILE_NAME "ksound-${PROJECT_VERSION}-win${_bits}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  # The run-time dependencies (libc, libstdc++, SDL2 when the build found it)
  # come from the binaries themselves; the shlibs file and ldconfig trigger
  # let other packages depend on libksound.so.1.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
endif()

include(CPack)
