; Windows installer of the Tuvo plug-ins (64-bit): the VST3 bundle into the
; common VST3 folder with the factory chains in the common VST3 preset folder,
; the CLAP, optionally, into the common CLAP folder, and an uninstaller in
; Program Files\Tuvo with its Apps & features entry.
;
;   makensis -DVERSION=1.28.0 -DBUNDLES=<folder holding Tuvo.vst3 and Tuvo.clap>
;            -DPRESETS=<folder of the .vstpreset files>
;            -DPRESET_LIST=<.nsh deleting each of them from ${VST3_PRESETS_DIR}>
;            -DOUTFILE=<setup.exe> Tuvo.nsi
;
; Command line: /S installs or uninstalls silently; /NOCLAP leaves the CLAP out.
; An installed version is replaced: its bundle goes before the new one is copied,
; and its CLAP goes when the new install leaves the CLAP out.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PUBLISHER "Tuvo Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tuvo"
!define VST3_DIR "$COMMONFILES64\VST3"
!define CLAP_DIR "$COMMONFILES64\CLAP"
; All users' VST3 presets (ProgramData; $APPDATA once the context is "all").
!define VST3_PRESETS_ROOT "$APPDATA\VST3 Presets"
!define VST3_PRESETS_DIR "${VST3_PRESETS_ROOT}\Tuvo Audio\Tuvo"

Name "Tuvo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tuvo"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tuvo"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tuvo ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}, ISC licence"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "VST3 plug-in" SecVst3
  SectionIn RO
  RMDir /r "${VST3_DIR}\Tuvo.vst3"
  SetOutPath "${VST3_DIR}"
  File /r "${BUNDLES}/Tuvo.vst3"
  SetOutPath "${VST3_PRESETS_DIR}"
  File "${PRESETS}/*.vstpreset"
SectionEnd

Section "CLAP plug-in" SecClap
  SetOutPath "${CLAP_DIR}"
  File "${BUNDLES}/Tuvo.clap"
SectionEnd

Section "-Uninstaller"
  ${IfNot} ${SectionIsSelected} ${SecClap}
    Delete "${CLAP_DIR}\Tuvo.clap"
    RMDir "${CLAP_DIR}"
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Apps & features: size in KiB of everything installed.
  ${GetSize} "${VST3_DIR}\Tuvo.vst3" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntOp $0 $0 + $1
  ${GetSize} "${VST3_PRESETS_DIR}" "/M=*.vstpreset /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  ${If} ${SectionIsSelected} ${SecClap}
    ${GetSize} "${CLAP_DIR}" "/M=Tuvo.clap /S=0K /G=0" $1 $2 $3
    IntOp $0 $0 + $1
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tuvo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

LangString DESC_SecVst3 ${LANG_ENGLISH} "Tuvo.vst3 in $COMMONFILES64\VST3, where VST3 hosts look, and its twelve factory chains in VST3 Presets."
LangString DESC_SecClap ${LANG_ENGLISH} "Tuvo.clap in $COMMONFILES64\CLAP, where CLAP hosts look."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} $(DESC_SecVst3)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} $(DESC_SecClap)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOCLAP" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecClap}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Only what the installer put there: user files (presets, other plug-ins) stay,
; and so do the folders that still hold any.
Section "Uninstall"
  RMDir /r "${VST3_DIR}\Tuvo.vst3"
  RMDir "${VST3_DIR}"
  !include "${PRESET_LIST}"
  RMDir "${VST3_PRESETS_DIR}"
  RMDir "${VST3_PRESETS_ROOT}\Tuvo Audio"
  RMDir "${VST3_PRESETS_ROOT}"
  Delete "${CLAP_DIR}\Tuvo.clap"
  RMDir "${CLAP_DIR}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
