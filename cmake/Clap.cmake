# CLAP module, assembled like DPF's other formats: plug-in and editor entry
# points compiled with DISTRHO_PLUGIN_TARGET_CLAP, exporting clap_entry only.
add_library(Tuvo-clap MODULE
  ${TUVO_DPF_COPY}/distrho/DistrhoPluginMain.cpp
  ${TUVO_DPF_COPY}/distrho/DistrhoUIMain.cpp)
dpf__set_target_defaults(Tuvo-clap)
dpf__set_module_export_list(Tuvo-clap "clap")
target_compile_definitions(Tuvo-clap PRIVATE DISTRHO_PLUGIN_TARGET_CLAP)
target_link_libraries(Tuvo-clap PRIVATE Tuvo-dsp Tuvo-ui)
if(MINGW)
  target_link_libraries(Tuvo-clap PRIVATE "-static")
endif()
set_target_properties(Tuvo-clap PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/$<0:>"
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/obj/clap/$<0:>"
  OUTPUT_NAME "Tuvo"
  PREFIX ""
  SUFFIX ".clap")
