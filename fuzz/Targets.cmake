# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and the corpus
# replay of the normal test build (fuzz/Replay.cmake). Each entry is
# name|source|extension; reader targets load their input as a file of that extension.
set(TESSORA_FUZZ_TARGETS
  "bmp|fuzz_reader.cpp|bmp"
  "ico|fuzz_reader.cpp|ico"
  "targa|fuzz_reader.cpp|tga"
  "pcx|fuzz_reader.cpp|pcx"
  "pnm|fuzz_reader.cpp|ppm"
  "psd|fuzz_reader.cpp|psd"
  "sgi|fuzz_reader.cpp|sgi"
  "eps|fuzz_reader.cpp|eps"
  "cut|fuzz_reader.cpp|cut"
  "cel|fuzz_reader.cpp|cel"
  "rla|fuzz_reader.cpp|rla"
  "pcd|fuzz_reader.cpp|pcd"
  "metafile|fuzz_reader.cpp|wmf"
  "png|fuzz_reader.cpp|png"
  "jpeg|fuzz_reader.cpp|jpg"
  "gif|fuzz_reader.cpp|gif"
  "tiff|fuzz_reader.cpp|tif"
  "webp|fuzz_reader.cpp|webp"
  "svg|fuzz_reader.cpp|svg"
  "direct_icon|fuzz_direct_icon.cpp|"
  "icon_check|fuzz_icon_check.cpp|"
  "round_trip|fuzz_round_trip.cpp|")

# Calls Function(name source extension) for every target.
function(tessora_for_each_fuzz_target Function)
  foreach(_entry IN LISTS TESSORA_FUZZ_TARGETS)
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 0 _name)
    list(GET _parts 1 _source)
    list(LENGTH _parts _count)
    set(_ext "")
    if(_count GREATER 2)
      list(GET _parts 2 _ext)
    endif()
    cmake_language(CALL ${Function} ${_name} ${CMAKE_SOURCE_DIR}/fuzz/${_source} "${_ext}")
  endforeach()
endfunction()

# Compile definitions of one target's source.
function(tessora_fuzz_definitions Target Extension)
  if(Extension)
    target_compile_definitions(${Target} PRIVATE FUZZ_EXTENSION="${Extension}")
  endif()
  target_include_directories(${Target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
