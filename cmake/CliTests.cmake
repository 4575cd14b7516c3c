# Tests that drive the built binaries: tuvo itself and the LV2 bundle in lv2file.
add_executable(audio_diff tests/tools/AudioDiff.cpp)
target_link_libraries(audio_diff PRIVATE PkgConfig::SNDFILE)
# libebur128 on a written file, apart from the tool, for the report's figures.
add_executable(loudness_probe tests/tools/LoudnessProbe.cpp)
target_link_libraries(loudness_probe PRIVATE PkgConfig::SNDFILE PkgConfig::EBUR128)

if(NOT TUVO_CORE_ONLY)
  add_test(NAME lv2file_matches_tuvo_render
    COMMAND ${CMAKE_SOURCE_DIR}/tests/host/lv2file_test.sh
      ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2 $<TARGET_FILE:tuvo> $<TARGET_FILE:audio_diff>
      ${CMAKE_BINARY_DIR}/test-work/lv2file ${CMAKE_SOURCE_DIR}/assets/demo-vocal.flac)
endif()

add_test(NAME tuvo_cli
  COMMAND ${CMAKE_SOURCE_DIR}/tests/cli_test.sh $<TARGET_FILE:tuvo> $<TARGET_FILE:audio_diff>
    ${CMAKE_BINARY_DIR}/test-work/cli $<TARGET_FILE:loudness_probe>)

# The manual page holds every command and option the help shows.
add_test(NAME tuvo_man_page
  COMMAND ${CMAKE_SOURCE_DIR}/tests/man_page_test.sh $<TARGET_FILE:tuvo> ${CMAKE_SOURCE_DIR}/cli/tuvo.1)

# The loudness targets' limiter alone, against a finer true-peak reading and
# a plain reference; the tool's integrated loudness against libebur128.
add_executable(tuvo_cli_tests cli/TruePeakLimiter.cpp cli/RenderMeter.cpp tests/cli/TruePeakLimiterTest.cpp
  tests/cli/LoudnessMeterTest.cpp)
target_include_directories(tuvo_cli_tests PRIVATE ${CMAKE_SOURCE_DIR}/cli)
target_link_libraries(tuvo_cli_tests PRIVATE PkgConfig::EBUR128 GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(tuvo_cli_tests DISCOVERY_TIMEOUT 60)

# --loudness against ffmpeg's meter: targets met under the ceiling, short files said.
add_test(NAME tuvo_cli_loudness
  COMMAND ${CMAKE_SOURCE_DIR}/tests/cli_loudness_test.sh $<TARGET_FILE:tuvo> ${CMAKE_BINARY_DIR}/test-work/cli-loudness)
set_tests_properties(tuvo_cli_loudness PROPERTIES TIMEOUT 600)

# Many files at once: equal to single renders, failures, names, signals.
add_test(NAME tuvo_cli_batch
  COMMAND ${CMAKE_SOURCE_DIR}/tests/cli_batch_test.sh $<TARGET_FILE:tuvo> $<TARGET_FILE:audio_diff>
    ${CMAKE_BINARY_DIR}/test-work/cli-batch)
set_tests_properties(tuvo_cli_batch PROPERTIES TIMEOUT 600)

# Peak memory of a 60-minute render within 10 MB of a 10-second one.
add_test(NAME tuvo_cli_memory
  COMMAND ${CMAKE_SOURCE_DIR}/tests/cli_memory_test.sh $<TARGET_FILE:tuvo> ${CMAKE_BINARY_DIR}/test-work/cli-memory)
set_tests_properties(tuvo_cli_memory PROPERTIES TIMEOUT 300)

# Bounded fuzzing of the preset reader (libFuzzer with ASan/UBSan, clang).
find_program(TUVO_CLANGXX NAMES clang++ clang++-14)
if(TUVO_CLANGXX AND NOT TUVO_SANITIZE)
  set(TUVO_FUZZ_SECONDS 30 CACHE STRING "Seconds of preset-reader fuzzing in the test suite")
  add_test(NAME preset_reader_fuzz
    COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run.sh ${CMAKE_BINARY_DIR}/fuzz ${TUVO_FUZZ_SECONDS})
endif()

# No AVX outside the paths that run after the processor was checked.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT TUVO_SANITIZE)
  set(_tuvo_binaries $<TARGET_FILE:tuvo>)
  if(NOT TUVO_CORE_ONLY)
    list(APPEND _tuvo_binaries $<TARGET_FILE:Tuvo-lv2> $<TARGET_FILE:Tuvo-vst3> $<TARGET_FILE:Tuvo-clap>)
  endif()
  add_test(NAME baseline_code COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/baseline_code_test.sh ${_tuvo_binaries})
  # And the baseline build run on an emulated processor without AVX.
  find_program(TUVO_QEMU qemu-x86_64)
  if(TUVO_QEMU)
    add_test(NAME baseline_processor
      COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/baseline_processor_test.sh ${TUVO_QEMU} $<TARGET_FILE:tuvo>
        $<TARGET_FILE:audio_diff> ${CMAKE_BINARY_DIR}/test-work/baseline ${CMAKE_SOURCE_DIR}/assets/demo-vocal.flac)
  endif()
endif()

# Every render example in the help, the manual and the README changes what it shows.
add_test(NAME tuvo_cli_examples
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/cli_examples_test.py $<TARGET_FILE:tuvo> $<TARGET_FILE:audio_diff>
    ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cli/tuvo.1 ${CMAKE_SOURCE_DIR}/assets/demo-vocal.flac
    ${CMAKE_BINARY_DIR}/test-work/cli-examples)
set_tests_properties(tuvo_cli_examples PROPERTIES TIMEOUT 600)
