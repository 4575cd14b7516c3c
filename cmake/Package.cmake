# Installation of the tool and its manual page, and the release files, named
# with PROJECT_VERSION: from the Linux build the Debian package and the archive
# (packaging/make-linux-packages.sh), from the Windows cross build the installer
# and the archive (packaging/make-windows-packages.sh). They are built with the
# rest, into package/, and their tests install and remove them as users do.

if(TUVO_CLI)
  install(TARGETS tuvo RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/cli/tuvo.1 DESTINATION share/man/man1)
endif()

if(TUVO_CORE_ONLY OR NOT TARGET Tuvo-clap)
  return()
endif()
set(TUVO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(GLOB _tuvo_packaging_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/*
  ${CMAKE_SOURCE_DIR}/packaging/debian/* ${CMAKE_SOURCE_DIR}/packaging/windows/*)

if(NOT WIN32 AND TUVO_CLI AND NOT TUVO_USER_INSTALL)
  find_program(TUVO_DPKG dpkg)
  find_program(TUVO_DPKG_DEB dpkg-deb)
  find_program(TUVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TUVO_DPKG AND TUVO_DPKG_DEB AND TUVO_DPKG_SHLIBDEPS)
    execute_process(COMMAND ${TUVO_DPKG} --print-architecture OUTPUT_VARIABLE _deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(TUVO_DEB ${TUVO_PACKAGE_DIR}/tuvo_${PROJECT_VERSION}_${_deb_arch}.deb)
    set(TUVO_LINUX_ARCHIVE ${TUVO_PACKAGE_DIR}/tuvo-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.tar.gz)
    set(_bundle_targets tuvo Tuvo-vst3 Tuvo-lv2 Tuvo-clap tuvo_vst3_presets)
    if(TARGET Tuvo-lv2-ui)
      list(APPEND _bundle_targets Tuvo-lv2-ui)
    endif()
    add_custom_command(OUTPUT ${TUVO_DEB} ${TUVO_LINUX_ARCHIVE}
      COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-linux-packages.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
        ${TUVO_DEB} ${TUVO_LINUX_ARCHIVE}
      DEPENDS ${_bundle_targets} ${CMAKE_SOURCE_DIR}/cli/tuvo.1 ${_tuvo_packaging_files}
      COMMENT "Debian package and Linux archive"
      VERBATIM)
    add_custom_target(linux_packages ALL DEPENDS ${TUVO_DEB} ${TUVO_LINUX_ARCHIVE})

    if(TUVO_TESTS)
      find_program(TUVO_LINTIAN lintian)
      if(TUVO_LINTIAN)
        add_test(NAME deb_lintian COMMAND ${TUVO_LINTIAN} --fail-on error,warning --info ${TUVO_DEB})
      endif()
      # Installs the package system-wide (root, as in CI; skipped otherwise) and removes it again.
      add_test(NAME deb_install_remove
        COMMAND ${CMAKE_SOURCE_DIR}/tests/package/deb_test.sh ${TUVO_DEB} $<TARGET_FILE:tuvo>
          $<TARGET_FILE:audio_diff> $<TARGET_FILE:tuvo_vst3_tests> $<TARGET_FILE:tuvo_clap_tests>
          ${CMAKE_SOURCE_DIR}/assets/demo-vocal.flac ${CMAKE_BINARY_DIR}/test-work/deb)
      set_tests_properties(deb_install_remove PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK system_packages TIMEOUT 300)
    endif()
  endif()
endif()

if(NOT WIN32 AND TUVO_CLI AND TUVO_TESTS AND NOT DEFINED TUVO_USER_INSTALL)
  add_test(NAME install_destinations
    COMMAND ${CMAKE_SOURCE_DIR}/tests/package/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/test-work/install)
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  find_program(TUVO_MAKENSIS makensis REQUIRED)
  set(TUVO_INSTALLER ${TUVO_PACKAGE_DIR}/tuvo-${PROJECT_VERSION}-windows-x86_64-setup.exe)
  set(TUVO_WINDOWS_ARCHIVE ${TUVO_PACKAGE_DIR}/tuvo-${PROJECT_VERSION}-windows-x86_64.zip)
  add_custom_command(OUTPUT ${TUVO_INSTALLER} ${TUVO_WINDOWS_ARCHIVE}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-windows-packages.sh ${TUVO_MAKENSIS} ${CMAKE_STRIP} ${CMAKE_BINARY_DIR}
      ${PROJECT_VERSION} ${TUVO_INSTALLER} ${TUVO_WINDOWS_ARCHIVE} ${TUVO_VST3_PRESET_DIR}
    DEPENDS Tuvo-vst3 Tuvo-clap ${_tuvo_packaging_files}
    COMMENT "Windows installer and archive"
    VERBATIM)
  add_custom_target(windows_packages ALL DEPENDS ${TUVO_INSTALLER} ${TUVO_WINDOWS_ARCHIVE})

  if(TUVO_TESTS)
    # Silent install, upgrade and uninstall under Wine, in the tests' prefix.
    add_test(NAME installer_windows
      COMMAND ${CMAKE_SOURCE_DIR}/tests/package/installer_test.sh ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh
        ${CMAKE_BINARY_DIR}/wineprefix ${PROJECT_VERSION} ${TUVO_INSTALLER} ${TUVO_PACKAGE_DIR}/windows/bundles
        $<TARGET_FILE:tuvo_vst3_tests> $<TARGET_FILE:tuvo_clap_tests>)
    set_tests_properties(installer_windows PROPERTIES RESOURCE_LOCK wine TIMEOUT 600)
  endif()
endif()
