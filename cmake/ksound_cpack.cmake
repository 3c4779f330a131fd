# Packages made from the install rules: `cpack -G DEB` in the portable build
# makes Debian's split, one package per install component,
#   libksound1_1.0.0_amd64.deb       the shared library (Runtime)
#   libksound-dev_1.0.0_amd64.deb    headers, link library, host library,
#                                    CMake and pkg-config files (Development)
#   ksound-tools_1.0.0_amd64.deb     the tools (Tools), with libsndfile
# so that a game depends on the library alone; `cpack -G ZIP` in the Windows
# build packs everything into one SDK (ksound-1.0.0-win32.zip).
set(CPACK_PACKAGE_NAME ksound)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Game sound library: WAV effects with eight voices, streamed MP3 music, zone-driven background music")
set(CPACK_PACKAGE_DESCRIPTION "One entry point, CreateSound, gives a game an ISound: WAV sound effects \
(PCM and stereo IMA ADPCM, eight voices each), MP3 music streamed through the library's own \
MPEG audio Layer III decoder, and zone-driven background music with fades and playlists through \
IMusicControl.")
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
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Runtime Development Tools)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(_exact "(= ${PROJECT_VERSION})")
  set(_major ${PROJECT_VERSION_MAJOR})

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libksound${_major})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Each package's description follows the summary, which they share.
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "The shared library libksound.so.${_major}, on the \
library's own software mixer (SDL2 for the sound card). ${CPACK_PACKAGE_DESCRIPTION}")
  # The run-time dependencies (libc, libstdc++, SDL2 when the build found it)
  # come from the binaries themselves; the shlibs file and ldconfig trigger
  # let other packages depend on libksound.so.1.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libksound-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libksound${_major} ${_exact}")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "The development files, what a game builds against: \
the headers of ksound's interfaces, the link library, OsFileSystem (a HostFileSystem over \
ordinary files, in the static libksound_host.a), the CMake package and pkg-config files.")

  # ksound-asset converts foreign WAV encodings through libsndfile, which
  # only the tools need: the tools' dependencies (libsndfile1 among them)
  # come from their binaries, as the library's do.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ksound-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
  # Where the tools' libksound.so.1 is before it is installed; the
  # dependency on it is the exact one below.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libksound${_major} ${_exact}")
  set(CPACK_COMPONENT_TOOLS_DESCRIPTION "The tools: ksound-play plays or renders music and \
effects as a game does and draws music scenes, ksound-asset checks WAV and MP3 files as the \
library loads them and fixes them, ksound-decode decodes MP3 files with the library's decoder.")
endif()

include(CPack)
