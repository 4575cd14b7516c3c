# Headless editor checks: tuvo_editor_snapshot embeds the LV2 editor in an X11
# window and saves what it draws; editor_test.sh runs it in a private Xvfb with
# Mesa's software OpenGL (packages xvfb, xauth, libgl1-mesa-dri), so no running
# X server is needed.
if(TUVO_TESTS AND NOT WIN32 AND NOT APPLE)
  find_package(X11 REQUIRED)
  find_package(OpenGL REQUIRED COMPONENTS GLX)
  find_package(PNG REQUIRED)

  add_executable(tuvo_editor_snapshot tests/host/EditorSnapshot.cpp)
  target_link_libraries(tuvo_editor_snapshot PRIVATE X11::X11 OpenGL::GLX PNG::PNG ${CMAKE_DL_LIBS})
  # The snapshot loads the bundle at run time; build both with the program.
  add_dependencies(tuvo_editor_snapshot Tuvo-lv2-ui)

  foreach(_scale 1 2)
    add_test(NAME editor_background_x${_scale}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/host/editor_test.sh $<TARGET_FILE:tuvo_editor_snapshot>
        ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2 ${CMAKE_BINARY_DIR}/test-work/editor ${_scale})
    # xvfb-run -a picks a free display number but races with another instance
    # starting at the same moment: run Xvfb tests one at a time.
    set_tests_properties(editor_background_x${_scale} PROPERTIES RESOURCE_LOCK xvfb)
  endforeach()
endif()

if(TUVO_TESTS AND NOT WIN32 AND NOT APPLE)
  # The same presses and drags in canvas units must reach the host unchanged
  # however much the host enlarges the window.
  foreach(_scale 1 1.5 2)
    add_test(NAME editor_clicks_reach_the_host_x${_scale}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/host/editor_click_test.sh $<TARGET_FILE:tuvo_editor_snapshot>
        ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2 ${CMAKE_BINARY_DIR}/test-work/editor ${_scale})
    set_tests_properties(editor_clicks_reach_the_host_x${_scale} PROPERTIES RESOURCE_LOCK xvfb)
  endforeach()

  # Saving and loading through the desktop's file portal: a private session
  # bus (dbus-run-session) with a stand-in for the portal.
  add_executable(tuvo_portal_stub tests/host/PortalStub.cpp)
  target_link_libraries(tuvo_portal_stub PRIVATE PkgConfig::DBUS)
  add_test(NAME editor_portal_dialogs
    COMMAND ${CMAKE_SOURCE_DIR}/tests/host/editor_portal_test.sh $<TARGET_FILE:tuvo_editor_snapshot>
      $<TARGET_FILE:tuvo_portal_stub> ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2 ${CMAKE_BINARY_DIR}/test-work/editor)
  set_tests_properties(editor_portal_dialogs PROPERTIES RESOURCE_LOCK xvfb)
endif()

# The analysis button in a real LV2 host: jalv on JACK's dummy backend, the
# editor in a private Xvfb, clicks from xdotool (packages jalv, jackd2, xdotool).
if(TUVO_TESTS AND NOT WIN32 AND NOT APPLE)
  add_test(NAME jalv_every_analysis_press_measures
    COMMAND ${CMAKE_SOURCE_DIR}/tests/host/jalv_analysis_test.sh
      ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2 ${CMAKE_BINARY_DIR}/test-work/jalv)
  set_tests_properties(jalv_every_analysis_press_measures PROPERTIES RESOURCE_LOCK xvfb TIMEOUT 120)
  # The factory chains in jalv's preset list, each applied with the bank's values.
  if(TARGET tuvo_export_presets)
    add_test(NAME jalv_factory_presets
      COMMAND ${CMAKE_SOURCE_DIR}/tests/host/jalv_presets_test.sh ${CMAKE_BINARY_DIR}/bin/Tuvo.lv2
        $<TARGET_FILE:tuvo_export_presets> ${CMAKE_BINARY_DIR}/test-work/jalv-presets)
    set_tests_properties(jalv_factory_presets PROPERTIES TIMEOUT 120)
  endif()
endif()
