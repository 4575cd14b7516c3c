# Tests of the built VST3 module: a small host over the plain C VST3 headers that
# DPF ships (travesty, no other SDK) loads the real binary and drives it as a host
# application does. Included after the plug-in targets exist.

if(NOT TUVO_TESTS OR NOT TARGET Tuvo-vst3)
  return()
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
target_link_libraries(tuvo_vst3_tests PRIVATE tuvo_core GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_options(tuvo_vst3_tests PRIVATE -Wall -Wextra)
# The tests load the module binary, so it has to be built first.
add_dependencies(tuvo_vst3_tests Tuvo-vst3)

gtest_discover_tests(tuvo_vst3_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "TUVO_VST3_MODULE=$<TARGET_FILE:Tuvo-vst3>")
