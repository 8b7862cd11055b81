# Warnings and sanitizers applied to every target of the project (not to third-party code).
add_library(tessora_options INTERFACE)
target_compile_options(tessora_options INTERFACE -Wall -Wextra)
if(TESSORA_WERROR)
  target_compile_options(tessora_options INTERFACE -Werror)
endif()
if(TESSORA_SANITIZE)
  target_compile_options(tessora_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tessora_options INTERFACE -fsanitize=address,undefined)
endif()

# Collects the sources of one folder (globbed so that adding a file needs no CMake edit).
function(tessora_glob_sources out_var)
  file(GLOB _files CONFIGURE_DEPENDS ${ARGN})
  set(${out_var} ${_files} PARENT_SCOPE)
endfunction()
