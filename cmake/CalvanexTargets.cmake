# Compiler settings shared by every target of the project.
set(CALVANEX_WARNINGS -Wall -Wextra -Werror)

# -fsanitize=undefined leaves out float-to-integer overflow; sensor readings from hardware and
# settings can be any float, so those conversions are checked too.
set(CALVANEX_SANITIZERS address,undefined,float-cast-overflow)
if(CALVANEX_SANITIZE)
  add_compile_options(-fsanitize=${CALVANEX_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CALVANEX_SANITIZERS})
endif()

if(CALVANEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CALVANEX_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # A finding of UBSan stops the run as one of ASan does, so that the fuzzer keeps the input.
  add_compile_options(-fsanitize=fuzzer-no-link,${CALVANEX_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CALVANEX_SANITIZERS})
endif()

function(calvanex_target_defaults target)
  target_compile_options(${target} PRIVATE ${CALVANEX_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
