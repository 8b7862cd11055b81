# The kept fuzz corpus and the reproducers of past findings, replayed by the ordinary
# compiler as one test per target (no libFuzzer needed).
include(${CMAKE_SOURCE_DIR}/fuzz/Targets.cmake)

function(tessora_add_fuzz_replay Name Source Extension)
  add_executable(replay_${Name} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp ${Source})
  tessora_fuzz_definitions(replay_${Name} "${Extension}")
  target_link_libraries(replay_${Name} PRIVATE tessora_engine)
  set_target_properties(replay_${Name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_test(NAME fuzz_replay_${Name}
           COMMAND replay_${Name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${Name} ${CMAKE_SOURCE_DIR}/fuzz/regress/${Name})
endfunction()

tessora_for_each_fuzz_target(tessora_add_fuzz_replay)
