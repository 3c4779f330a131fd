# Warnings for the project's own code (not for third-party headers). They
# stop the build by default only where ksound is the project being built:
# inside a game's build (add_subdirectory, FetchContent) a warning that a
# newer compiler adds must not stop the game.
option(KSOUND_WERROR "Make warnings in ksound's own code errors" ${PROJECT_IS_TOP_LEVEL})
set(KSOUND_WARNINGS -Wall -Wextra)
if(KSOUND_WERROR)
  list(APPEND KSOUND_WARNINGS -Werror)
endif()

if(KSOUND_SANITIZE)
  string(REPLACE ";" "," _ksound_sanitizers "${KSOUND_SANITIZE}")
  add_compile_options(-fsanitize=${_ksound_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_ksound_sanitizers})
endif()

if(KSOUND_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The library calls the game's objects (its HostFileSystem and HostFile)
# through the interfaces of include/ksound/, and a game may declare its own
# copies of those, under its own names. UndefinedBehaviorSanitizer's vptr
# check takes such an object for one of another type and stops the program,
# in this project's sanitizer builds and in a game's own that builds ksound
# with its flags, so the library's code is compiled without that one check
# (the flag follows the game's -fsanitize in CMAKE_CXX_FLAGS on the command
# line, and does nothing where no sanitizer is on).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-sanitize=vptr KSOUND_HAVE_NO_SANITIZE_VPTR)
set(KSOUND_LIBRARY_OPTIONS)
if(KSOUND_HAVE_NO_SANITIZE_VPTR)
  list(APPEND KSOUND_LIBRARY_OPTIONS -fno-sanitize=vptr)
endif()
