# Plug-in formats and editor on Debian's DPF (package dpf-source).
#
# DPF is used from /usr/share/dpf. Our small fixes to it live in patches/ (one
# line each in patches/README.md); they are applied at configure time to a copy
# of the framework inside the build folder. The repository holds no copy of DPF.

set(TUVO_DPF_DIR "/usr/share/dpf" CACHE PATH "Installed DPF source tree")
if(NOT EXISTS "${TUVO_DPF_DIR}/cmake/DPF-plugin.cmake")
  message(FATAL_ERROR "DPF not found in ${TUVO_DPF_DIR}: install Debian's dpf-source package")
endif()

find_program(TUVO_PATCH patch REQUIRED)
file(GLOB TUVO_DPF_PATCHES ${CMAKE_SOURCE_DIR}/patches/*.patch)
list(SORT TUVO_DPF_PATCHES)
set(_dpf_stamp_text "${TUVO_DPF_DIR}")
foreach(_p ${TUVO_DPF_PATCHES})
  file(SHA256 ${_p} _h)
  string(APPEND _dpf_stamp_text ";${_p}=${_h}")
endforeach()
set(TUVO_DPF_COPY "${CMAKE_BINARY_DIR}/dpf")
set(_dpf_stamp "${CMAKE_BINARY_DIR}/dpf.stamp")
set(_old_stamp "")
if(EXISTS ${_dpf_stamp})
  file(READ ${_dpf_stamp} _old_stamp)
endif()
if(NOT _old_stamp STREQUAL _dpf_stamp_text OR NOT EXISTS ${TUVO_DPF_COPY})
  file(REMOVE_RECURSE ${TUVO_DPF_COPY})
  file(COPY ${TUVO_DPF_DIR}/ DESTINATION ${TUVO_DPF_COPY})
  foreach(_p ${TUVO_DPF_PATCHES})
    execute_process(COMMAND ${TUVO_PATCH} -p1 --forward --batch -i ${_p}
      WORKING_DIRECTORY ${TUVO_DPF_COPY} RESULT_VARIABLE _r OUTPUT_VARIABLE _o ERROR_VARIABLE _o)
    if(NOT _r EQUAL 0)
      message(FATAL_ERROR "Applying ${_p} to DPF failed:\n${_o}")
    endif()
  endforeach()
  file(WRITE ${_dpf_stamp} "${_dpf_stamp_text}")
endif()

add_subdirectory(${TUVO_DPF_COPY} ${CMAKE_BINARY_DIR}/dpf-build EXCLUDE_FROM_ALL)

if(WIN32)
  set(TUVO_FORMATS vst3)
else()
  set(TUVO_FORMATS vst3 lv2)
endif()
# Editor: the Panel shell and the drawing of each region (ui/Draw*.cpp); its
# framework-free logic (mirror, pointer handling) is part of tuvo_core.
file(GLOB TUVO_DRAW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/Draw*.cpp)
dpf_add_plugin(Tuvo
  TARGETS ${TUVO_FORMATS}
  UI_TYPE opengl
  FILES_DSP plugin/shell/Tuvo.cpp
  FILES_UI ui/Panel.cpp ${TUVO_DRAW_SOURCES})
target_include_directories(Tuvo PUBLIC ${CMAKE_SOURCE_DIR}/plugin/shell ${CMAKE_SOURCE_DIR}/ui)
target_link_libraries(Tuvo PUBLIC tuvo_core)
# The release's version lives in project() only: the plug-in's identity and the
# editor's label take it from there, as the installer and the package do.
target_compile_definitions(Tuvo PUBLIC TUVO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  TUVO_VERSION_MINOR=${PROJECT_VERSION_MINOR} TUVO_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  TUVO_VERSION_LABEL="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")

# CLAP: DPF's CMake module has no clap target; build it the way its Makefile does.
include(${CMAKE_SOURCE_DIR}/cmake/Clap.cmake)

# The file dialogs talk to the desktop's file portal over DBus on Linux (the
# X11 dialog, which cannot save, remains where no portal runs). The editor's
# dialog lives in DGL, so DGL is built with DBus too, as the plug-in's own
# copy of the dialog code is.
if(NOT WIN32 AND NOT APPLE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
  foreach(_target Tuvo-ui dgl-opengl)
    target_compile_definitions(${_target} PUBLIC HAVE_DBUS)
    target_link_libraries(${_target} PUBLIC PkgConfig::DBUS)
  endforeach()
endif()

# Bundles land where hosts look: ~/.vst3, ~/.lv2, ~/.clap when the install
# prefix is the user's home, lib/vst3, lib/lv2, lib/clap under any other prefix;
# the VST3 presets in ~/.vst3/presets or share/vst3/presets.
# Decided when installing, from the prefix `cmake --install --prefix` is given
# (TUVO_USER_INSTALL=ON or OFF at configure time forces one or the other).
set(TUVO_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bin)
install(CODE "set(_tuvo_user_install \"${TUVO_USER_INSTALL}\")")
install(CODE [[
  if(_tuvo_user_install STREQUAL "")
    file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" _tuvo_prefix)
    set(_tuvo_user_install OFF)
    if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
      file(REAL_PATH "$ENV{HOME}" _tuvo_home)
      if(_tuvo_prefix STREQUAL _tuvo_home)
        set(_tuvo_user_install ON)
      endif()
    endif()
  endif()
  foreach(_format vst3 lv2 clap)
    if(_tuvo_user_install)
      set(_tuvo_${_format}_dir ".${_format}")
    else()
      set(_tuvo_${_format}_dir "lib/${_format}")
    endif()
  endforeach()
  if(_tuvo_user_install)
    set(_tuvo_vst3_presets_dir ".vst3/presets/Tuvo Audio/Tuvo")
  else()
    set(_tuvo_vst3_presets_dir "share/vst3/presets/Tuvo Audio/Tuvo")
  endif()
]])
install(DIRECTORY ${TUVO_BUNDLE_DIR}/Tuvo.vst3 DESTINATION "\${_tuvo_vst3_dir}" USE_SOURCE_PERMISSIONS)
if(NOT WIN32)
  install(DIRECTORY ${TUVO_BUNDLE_DIR}/Tuvo.lv2 DESTINATION "\${_tuvo_lv2_dir}" USE_SOURCE_PERMISSIONS)
  install(FILES ${TUVO_BUNDLE_DIR}/Tuvo.clap DESTINATION "\${_tuvo_clap_dir}" OPTIONAL)
endif()

# The factory chains in hosts' preset browsers, written at build time from
# presets/ by a tool of the build machine: LV2 presets inside the bundle, and
# VST3 preset files for the folder where hosts look for this plug-in's presets.
# The class id is the audio class's as hosts print it (the module tests check it).
set(TUVO_VST3_CLASS_ID "2046504473616C633156745300000000")
set(TUVO_VST3_PRESET_DIR ${CMAKE_BINARY_DIR}/vst3-presets)
if(CMAKE_CROSSCOMPILING AND TUVO_LINUX_BUILD)
  set(TUVO_VST3_PRESET_DIR ${TUVO_LINUX_BUILD}/vst3-presets)  # the same files, from the Linux build
endif()
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(tuvo_export_presets ${CMAKE_SOURCE_DIR}/presets/tool/ExportFactoryPresets.cpp)
  target_link_libraries(tuvo_export_presets PRIVATE tuvo_core)
  if(TARGET Tuvo-lv2)
    add_dependencies(Tuvo-lv2 tuvo_export_presets)
    add_custom_command(TARGET Tuvo-lv2 POST_BUILD
      COMMAND tuvo_export_presets lv2 ${TUVO_BUNDLE_DIR}/Tuvo.lv2 urn:tuvo-audio:tuvo VERBATIM)
  endif()
  add_custom_command(OUTPUT ${TUVO_VST3_PRESET_DIR}/.written
    COMMAND tuvo_export_presets vst3 ${TUVO_VST3_PRESET_DIR} ${TUVO_VST3_CLASS_ID}
    COMMAND ${CMAKE_COMMAND} -E touch ${TUVO_VST3_PRESET_DIR}/.written
    DEPENDS tuvo_export_presets
    COMMENT "VST3 preset files of the factory chains" VERBATIM)
  add_custom_target(tuvo_vst3_presets ALL DEPENDS ${TUVO_VST3_PRESET_DIR}/.written)
  add_dependencies(Tuvo-vst3 tuvo_vst3_presets)
  install(DIRECTORY ${TUVO_VST3_PRESET_DIR}/ DESTINATION "\${_tuvo_vst3_presets_dir}"
    FILES_MATCHING PATTERN "*.vstpreset")
endif()

# Headless editor snapshot tests (X11 only).
include(${CMAKE_SOURCE_DIR}/cmake/EditorTests.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/HostTests.cmake)
