# Tests that drive the built binaries: tuvo itself and the LV2 bundle in lv2file.
add_executable(audio_diff tests/tools/AudioDiff.cpp)
target_link_libraries(audio_diff PRIVATE PkgConfig::SNDFILE)

if(NOT TUVO_CORE_ONLY)
  add_test(NAME lv2file_matches_tuvo_render
    COMMAND ${CMAKE_SOURCE_DIR}/tests/host/lv2file_test.sh
      ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2 $<TARGET_FILE:tuvo> $<TARGET_FILE:audio_diff>
      ${CMAKE_BINARY_DIR}/test-work/lv2file ${CMAKE_SOURCE_DIR}/assets/demo-vocal.flac)
endif()

add_test(NAME tuvo_cli
  COMMAND ${CMAKE_SOURCE_DIR}/tests/cli_test.sh $<TARGET_FILE:tuvo> $<TARGET_FILE:audio_diff>
    ${CMAKE_BINARY_DIR}/test-work/cli)

# Bounded fuzzing of the preset reader (libFuzzer with ASan/UBSan, clang).
find_program(TUVO_CLANGXX NAMES clang++ clang++-14)
if(TUVO_CLANGXX AND NOT TUVO_SANITIZE)
  set(TUVO_FUZZ_SECONDS 30 CACHE STRING "Seconds of preset-reader fuzzing in the test suite")
  add_test(NAME preset_reader_fuzz
    COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run.sh ${CMAKE_BINARY_DIR}/fuzz ${TUVO_FUZZ_SECONDS})
endif()
