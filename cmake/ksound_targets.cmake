# The targets a game links, the same whether ksound is installed (through
# ksoundConfig.cmake) or built inside the game's own tree (add_subdirectory
# or FetchContent): ksound::ksound, the library, and ksound::host, the file
# system over ordinary files, which brings ksound::ksound along.

# The public headers, include/ksound/.
add_library(ksound_headers INTERFACE)
target_include_directories(ksound_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(ksound_headers INTERFACE cxx_std_11)
set_target_properties(ksound_headers PROPERTIES EXPORT_NAME headers)
add_library(ksound::headers ALIAS ksound_headers)

target_link_libraries(ksound PUBLIC ksound_headers)
if(NOT WIN32)
  # libksound.so -> libksound.so.1 -> libksound.so.1.0.0: the SONAME changes
  # only with the major version, when the interface tables change.
  set_target_properties(ksound PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
add_library(ksound::ksound ALIAS ksound)

# ksound_host itself carries only the headers, so that the tests can link it
# beside the static library; the package's ksound::host adds the shared one.
set_target_properties(ksound_host PROPERTIES EXPORT_NAME host)
target_link_libraries(ksound_host INTERFACE $<INSTALL_INTERFACE:ksound::ksound>)
add_library(ksound_host_with_library INTERFACE)
target_link_libraries(ksound_host_with_library INTERFACE ksound_host ksound)
add_library(ksound::host ALIAS ksound_host_with_library)

# Inside a game's build only what the game links is built.
if(NOT PROJECT_IS_TOP_LEVEL)
  foreach(_internal ksound_static ksound_frame_header ksound_huffman_gen)
    if(TARGET ${_internal})
      set_target_properties(${_internal} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endif()
