; Orvalen's installer: per user, no administrator rights, upgrades in place.
;   makensis -DVERSION=1.0.3 -DSOURCE_DIR=<deploy folder> -DOUT_FILE=<Orvalen-Setup-1.0.3.exe> orvalen.nsi
; Besides NSIS's own /S and /D=, it accepts the switches the program's updater passes:
;   /SILENT             no pages (the same as /S)
;   /SUPPRESSMSGBOXES   no message boxes; each takes its default answer
;   /NORESTART          accepted; the installer never restarts Windows
;   /CLOSEAPPLICATIONS  accepted; the installer always waits for a running Orvalen to end
; It starts nothing after installing.

; A 64-bit installer for a 64-bit program (and for a Wine without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef SOURCE_DIR
  !error "SOURCE_DIR is required"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "Orvalen-Setup-${VERSION}.exe"
!endif

!define PRODUCT "Orvalen"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalen"
!define SETTINGS_KEY "Software\Orvalen\Installer"
; Created by Orvalen.exe for as long as it runs (per session).
!define RUNNING_MUTEX "Local\Orvalen.Running"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Orvalen"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 Orvalen"

Var quietBoxes

!define MUI_ICON "${SOURCE_DIR}\data\assets\tray.ico"
!define MUI_UNICON "${SOURCE_DIR}\data\assets\tray.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
  StrCpy $quietBoxes 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
  ${IfNot} ${Errors}
    StrCpy $quietBoxes 1
  ${EndIf}
  ${If} ${Silent}
    StrCpy $quietBoxes 1
  ${EndIf}
FunctionEnd

; Waits up to a minute for every running Orvalen of this session to end (after an update offer the
; program quits by itself within seconds of starting the installer).
Function WaitForOrvalen
  StrCpy $R2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .R3'
    ${If} $R3 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R3)'
    IntOp $R2 $R2 + 1
    ${If} $R2 >= 120
      ${If} $quietBoxes == 1
        SetErrorLevel 5
        Abort
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Orvalen is still running. Quit it from its tray menu, then retry." /SD IDCANCEL IDRETRY retry
      SetErrorLevel 5
      Abort
      retry:
      StrCpy $R2 0
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

Section "Orvalen" SecMain
  SetShellVarContext current
  Call WaitForOrvalen
  SetOutPath "$INSTDIR"
  ; Files of an earlier version that this one no longer ships would otherwise stay behind.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\iconengines"
  RMDir /r "$INSTDIR\networkinformation"
  RMDir /r "$INSTDIR\data"
  File /r "${SOURCE_DIR}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Orvalen.exe"

  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Orvalen"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Orvalen.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $quietBoxes 0
  ${If} ${Silent}
    StrCpy $quietBoxes 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForOrvalen
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The start-at-login entries point at the program that goes away now.
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${PRODUCT}"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Orvalen\Installer"
  DeleteRegKey /ifempty HKCU "Software\Orvalen"
  RMDir /r "$INSTDIR"
SectionEnd

Function un.WaitForOrvalen
  StrCpy $R2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .R3'
    ${If} $R3 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R3)'
    IntOp $R2 $R2 + 1
    ${If} $R2 >= 120
      MessageBox MB_OK|MB_ICONEXCLAMATION "Orvalen is still running. Quit it from its tray menu, then uninstall again." /SD IDOK
      SetErrorLevel 5
      Abort
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd
