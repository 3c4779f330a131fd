# One folder of library code is one target, ksound_<folder>: an OBJECT library
# of the sources listed in the folder's CMakeLists.txt, with the folders it
# uses declared PUBLIC (its headers include theirs) or PRIVATE (only its
# sources do).
#
# A part's headers are reachable only through its own include root, a folder
# in the build tree holding one link named after the source folder, so
# "effects/wav_file.h" resolves only in targets that link ksound_effects: an
# include of a folder a part has not declared fails to compile. The allowed
# declarations follow scripts/layers.txt, which scripts/check-layers.sh
# enforces on the includes themselves.

# ksound_include_root(TARGET FOLDER): TARGET's users may include "FOLDER/...".
function(ksound_include_root target folder)
  set(_root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  if(NOT EXISTS ${_root}/${folder})
    file(MAKE_DIRECTORY ${_root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${_root}/${folder} SYMBOLIC)
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()

# Fails the configure when a source file of the folder is in no list, so a
# file added without its line in CMakeLists.txt is not silently left out.
function(ksound_check_listed folder)
  cmake_parse_arguments(_check "" "" "GLOBS;LISTED" ${ARGN})
  set(_globs)
  foreach(_glob ${_check_GLOBS})
    list(APPEND _globs ${PROJECT_SOURCE_DIR}/${folder}/${_glob})
  endforeach()
  file(GLOB _present CONFIGURE_DEPENDS ${_globs})
  set(_listed)
  foreach(_source ${_check_LISTED})
    get_filename_component(_absolute ${_source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR}/${folder})
    list(APPEND _listed ${_absolute})
  endforeach()
  foreach(_source ${_present})
    if(NOT _source IN_LIST _listed)
      file(RELATIVE_PATH _name ${PROJECT_SOURCE_DIR} ${_source})
      message(FATAL_ERROR "${_name} is not listed in ${folder}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# ksound_add_part(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]
#                 [CHECK_GLOBS ...] [NOT_BUILT_HERE ...])
# Its sources get the library's own options (KSOUND_LIBRARY_OPTIONS,
# cmake/ksound_options.cmake).
# NAME is ksound_<folder> for the folder of the calling CMakeLists.txt.
# CHECK_GLOBS (default *.cpp) are the patterns every match of which must be
# in SOURCES or in NOT_BUILT_HERE, the sources of the other operating
# systems (the folder's CMakeLists.txt picks each system's file).
function(ksound_add_part name)
  cmake_parse_arguments(_part "" "" "SOURCES;PUBLIC;PRIVATE;CHECK_GLOBS;NOT_BUILT_HERE" ${ARGN})
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT _part_CHECK_GLOBS)
    set(_part_CHECK_GLOBS *.cpp)
  endif()
  ksound_check_listed(${_folder} GLOBS ${_part_CHECK_GLOBS}
    LISTED ${_part_SOURCES} ${_part_NOT_BUILT_HERE})
  add_library(${name} OBJECT ${_part_SOURCES})
  target_link_libraries(${name} PUBLIC ksound_common ${_part_PUBLIC} PRIVATE ${_part_PRIVATE})
  target_compile_options(${name} PRIVATE ${KSOUND_LIBRARY_OPTIONS})
  ksound_include_root(${name} ${_folder})
endfunction()
