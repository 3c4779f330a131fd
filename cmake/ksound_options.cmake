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
