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
