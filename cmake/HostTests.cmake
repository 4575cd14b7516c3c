# Tests of the built VST3 module: a small host over the plain C VST3 headers that
# DPF ships (travesty, no other SDK) loads the real binary and drives it as a host
# application does. Included after the plug-in targets exist.

if(NOT TUVO_TESTS OR NOT TARGET Tuvo-vst3)
  return()
endif()

# Release binaries of every format name no folder of the build machine.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_tuvo_release_binaries)
  foreach(_target Tuvo-vst3 Tuvo-clap Tuvo-lv2 Tuvo-lv2-ui tuvo)
    if(TARGET ${_target})
      list(APPEND _tuvo_release_binaries $<TARGET_FILE:${_target}>)
    endif()
  endforeach()
  add_test(NAME release_build_paths COMMAND ${CMAKE_SOURCE_DIR}/tests/package/build_paths_test.sh
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${_tuvo_release_binaries})
endif()

# The travesty headers of the (patched) DPF copy in use, else the installed ones.
if(DEFINED TUVO_DPF_COPY AND EXISTS "${TUVO_DPF_COPY}/distrho/src/travesty")
  set(TUVO_TRAVESTY_INCLUDE "${TUVO_DPF_COPY}/distrho/src")
else()
  set(TUVO_TRAVESTY_INCLUDE "/usr/share/dpf/distrho/src")
endif()

add_executable(tuvo_vst3_tests
  ${CMAKE_SOURCE_DIR}/tests/host/Vst3Host.cpp
  ${CMAKE_SOURCE_DIR}/tests/host/Vst3ModuleTest.cpp)
target_include_directories(tuvo_vst3_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/host
  ${TUVO_TRAVESTY_INCLUDE})
# tuvo_core provides the parameter table the descriptors are checked against.
if(TARGET GTest::gtest)
  target_link_libraries(tuvo_vst3_tests PRIVATE tuvo_core GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
else()
  target_link_libraries(tuvo_vst3_tests PRIVATE tuvo_core gtest gtest_main ${CMAKE_DL_LIBS})
endif()
# The tests load the module binary, so it has to be built first.
add_dependencies(tuvo_vst3_tests Tuvo-vst3)

# A fixed signal rendered through the module with every module on, written as
# a float WAV: the Windows build's output is compared with the Linux build's.
add_executable(tuvo_vst3_render
  ${CMAKE_SOURCE_DIR}/tests/host/Vst3Host.cpp
  ${CMAKE_SOURCE_DIR}/tests/host/Vst3Render.cpp)
target_include_directories(tuvo_vst3_render PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/host ${CMAKE_SOURCE_DIR}/bench ${TUVO_TRAVESTY_INCLUDE})
target_link_libraries(tuvo_vst3_render PRIVATE tuvo_core ${CMAKE_DL_LIBS})
add_dependencies(tuvo_vst3_render Tuvo-vst3)
set(TUVO_RENDER_RATES 44100 48000)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # Under Wine (CMAKE_CROSSCOMPILING_EMULATOR): Unix paths are handed over as Z: paths.
  function(tuvo_wine_path OUT PATH)
    string(REPLACE "/" "\\" _p "${PATH}")
    set(${OUT} "Z:${_p}" PARENT_SCOPE)
  endfunction()
  tuvo_wine_path(_module "$<TARGET_FILE:Tuvo-vst3>")
  add_test(NAME vst3_module_windows COMMAND tuvo_vst3_tests)
  # No AVX outside the paths that run after the processor was checked.
  if(CMAKE_OBJDUMP)
    set(_tuvo_windows_modules $<TARGET_FILE:Tuvo-vst3>)
    if(TARGET Tuvo-clap)
      list(APPEND _tuvo_windows_modules $<TARGET_FILE:Tuvo-clap>)
    endif()
    add_test(NAME baseline_code_windows
      COMMAND ${CMAKE_COMMAND} -E env OBJDUMP=${CMAKE_OBJDUMP}
        ${CMAKE_SOURCE_DIR}/tests/tools/baseline_code_test.sh ${_tuvo_windows_modules})
  endif()
  set_tests_properties(vst3_module_windows PROPERTIES ENVIRONMENT "TUVO_VST3_MODULE=${_module}"
    RESOURCE_LOCK wine TIMEOUT 600)
  # The editor in a window under Wine (with a private Xvfb): clicks reach the host as edits.
  add_executable(tuvo_vst3_editor
    ${CMAKE_SOURCE_DIR}/tests/host/Vst3Host.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/Vst3Editor.cpp)
  target_include_directories(tuvo_vst3_editor PRIVATE ${CMAKE_SOURCE_DIR}/tests/host ${TUVO_TRAVESTY_INCLUDE})
  target_link_libraries(tuvo_vst3_editor PRIVATE tuvo_core)
  add_dependencies(tuvo_vst3_editor Tuvo-vst3)
  find_program(TUVO_XVFB_RUN xvfb-run)
  if(TUVO_XVFB_RUN)
    set(_preset_dir ${CMAKE_BINARY_DIR}/test-work/vst3-editor)
    file(MAKE_DIRECTORY ${_preset_dir})
    tuvo_wine_path(_wine_preset_dir "${_preset_dir}")
    add_test(NAME vst3_editor_windows
      COMMAND ${TUVO_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
        ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix
        $<TARGET_FILE:tuvo_vst3_editor> "${_module}" "${_wine_preset_dir}")
    set_tests_properties(vst3_editor_windows PROPERTIES RESOURCE_LOCK "wine;xvfb" TIMEOUT 600)
  endif()

  if(TUVO_LINUX_BUILD)
    set(_tuvo_platform_tolerance 2e-3)
    if(EXISTS /proc/cpuinfo)
      file(READ /proc/cpuinfo _tuvo_cpu)
      if(_tuvo_cpu MATCHES "[ \t]fma[ \t\n]" AND _tuvo_cpu MATCHES "[ \t]avx2[ \t\n]")
        set(_tuvo_platform_tolerance 0)
      endif()
    endif()
    # FORMAT_render_windows_RATE renders through MODULE (a Wine path) with
    # RENDERER into test-work/FORMAT; FORMAT_windows_matches_linux_RATE compares
    # that with the Linux build's render.
    # Same result as the Linux build, bit for bit: the chain takes none of its
    # single-precision functions from the C library where the processor has FMA and
    # AVX2. Elsewhere it does, the libraries differ in the last bits, and the
    # feedback loops (plate, delay, room) carry that along.
    function(tuvo_windows_render_tests FORMAT RENDERER MODULE)
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-work/${FORMAT})
      foreach(_rate ${TUVO_RENDER_RATES})
        set(_out ${CMAKE_BINARY_DIR}/test-work/${FORMAT}/render-${_rate}.wav)
        tuvo_wine_path(_wout "${_out}")
        add_test(NAME ${FORMAT}_render_windows_${_rate} COMMAND ${RENDERER} "${MODULE}" ${_rate} "${_wout}")
        set_tests_properties(${FORMAT}_render_windows_${_rate} PROPERTIES RESOURCE_LOCK wine TIMEOUT 600
          FIXTURES_SETUP windows_${FORMAT}_render_${_rate})
        add_test(NAME ${FORMAT}_windows_matches_linux_${_rate}
          COMMAND ${TUVO_LINUX_BUILD}/audio_diff ${_out} ${TUVO_LINUX_BUILD}/test-work/${FORMAT}/render-${_rate}.wav
            --tolerance ${_tuvo_platform_tolerance})
        set_tests_properties(${FORMAT}_windows_matches_linux_${_rate} PROPERTIES
          FIXTURES_REQUIRED windows_${FORMAT}_render_${_rate})
      endforeach()
    endfunction()
    tuvo_windows_render_tests(vst3 tuvo_vst3_render "${_module}")
  endif()
else()
  gtest_discover_tests(tuvo_vst3_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TUVO_VST3_MODULE=$<TARGET_FILE:Tuvo-vst3>")
  # The factory chains' preset files this build writes.
  target_compile_definitions(tuvo_vst3_tests PRIVATE TUVO_VST3_PRESETS="${TUVO_VST3_PRESET_DIR}")
  add_dependencies(tuvo_vst3_tests tuvo_vst3_presets)
  foreach(_rate ${TUVO_RENDER_RATES})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-work/vst3)
    add_test(NAME vst3_render_${_rate}
      COMMAND tuvo_vst3_render $<TARGET_FILE:Tuvo-vst3> ${_rate} ${CMAKE_BINARY_DIR}/test-work/vst3/render-${_rate}.wav)
  endforeach()
  # A plug-in preset saved and loaded in a real host, headless (package ardour).
  add_test(NAME ardour_vst3_preset_loads
    COMMAND ${CMAKE_SOURCE_DIR}/tests/host/ardour_preset_test.sh ${CMAKE_BINARY_DIR}/bin/Tuvo.vst3
      ${TUVO_VST3_PRESET_DIR} ${CMAKE_BINARY_DIR}/test-work/ardour)
  set_tests_properties(ardour_vst3_preset_loads PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()

# The CLAP module, loaded through its C entry point, and the render of
# tuvo_vst3_render through it.
if(TARGET Tuvo-clap)
  add_executable(tuvo_clap_tests ${CMAKE_SOURCE_DIR}/tests/host/ClapModuleTest.cpp)
  add_executable(tuvo_clap_render ${CMAKE_SOURCE_DIR}/tests/host/ClapRender.cpp)
  foreach(_target tuvo_clap_tests tuvo_clap_render)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/host ${CMAKE_SOURCE_DIR}/bench
      ${TUVO_TRAVESTY_INCLUDE})
    # tuvo_core provides the editor's press handling and the parameter table.
    target_link_libraries(${_target} PRIVATE tuvo_core ${CMAKE_DL_LIBS})
    add_dependencies(${_target} Tuvo-clap)
  endforeach()
  if(TARGET GTest::gtest)
    target_link_libraries(tuvo_clap_tests PRIVATE GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(tuvo_clap_tests PRIVATE gtest gtest_main)
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-work/clap)

  if(CMAKE_CROSSCOMPILING AND WIN32)
    tuvo_wine_path(_clap "$<TARGET_FILE:Tuvo-clap>")
    add_test(NAME clap_module_windows COMMAND tuvo_clap_tests)
    set_tests_properties(clap_module_windows PROPERTIES ENVIRONMENT "TUVO_CLAP_MODULE=${_clap}"
      RESOURCE_LOCK wine TIMEOUT 600)
    if(TUVO_LINUX_BUILD)
      tuvo_windows_render_tests(clap tuvo_clap_render "${_clap}")
    endif()
  else()
    gtest_discover_tests(tuvo_clap_tests
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TUVO_CLAP_MODULE=$<TARGET_FILE:Tuvo-clap>")
    foreach(_rate ${TUVO_RENDER_RATES})
      add_test(NAME clap_render_${_rate}
        COMMAND tuvo_clap_render $<TARGET_FILE:Tuvo-clap> ${_rate} ${CMAKE_BINARY_DIR}/test-work/clap/render-${_rate}.wav)
    endforeach()
  endif()
endif()
