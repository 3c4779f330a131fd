# Warnings for the project's own code (not for third-party headers).
set(KSOUND_WARNINGS -Wall -Wextra -Werror)

if(KSOUND_SANITIZE)
  string(REPLACE ";" "," _ksound_sanitizers "${KSOUND_SANITIZE}")
  add_compile_options(-fsanitize=${_ksound_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_ksound_sanitizers})
endif()

if(KSOUND_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# One folder of library code: an OBJECT library of the .cpp files in it.
function(ksound_add_part name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND _sources ${ARGN})
  if(_sources)
    add_library(${name} OBJECT ${_sources})
    target_link_libraries(${name} PUBLIC ksound_common)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ksound_common)
  endif()
endfunction()
