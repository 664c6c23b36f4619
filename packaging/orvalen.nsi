; Orvalen's installer: per user, no administrator rights, upgrades in place.
;   makensis -DVERSION=1.0.3 -DSOURCE_DIR=<deploy folder> -DOUT_FILE=<Orvalen-Setup-1.0.3.exe> orvalen.nsi
; Besides NSIS's own /S and /D=, it accepts the switches the program's updater passes:
;   /SILENT             no pages (the same as /S)
;   /SUPPRESSMSGBOXES   no message boxes; each takes its default answer
;   /NORESTART          accepted; the installer never restarts Windows
;   /CLOSEAPPLICATIONS  accepted; the installer always waits for a running Orvalen to end
; It starts nothing after installing, except after a silent update that the running program started
; and ended for (the updater marks its launch with ORVALEN_RESTART_AFTER_UPDATE=1): then it starts the new
; version again for the same user ("--minimized", unless ORVALEN_RESTART_SHOWN=1 says the window was
; open), so tracking does not stop until the next login, and leaves what came of the update in the
; user's data folder ("update-result.json": version, error level, files not replaced) for it to show.
;
; It installs into an empty folder or over an earlier Orvalen, never into a folder that holds other
; files, and it removes only what it put there: the list of installed files is kept beside the program
; ("installed-files.txt"), made at build time by nsis-file-list.sh (run here, so makensis needs a POSIX
; shell). Error levels: 2 refused folder, 3 some files could not be replaced (held open; the rest is
; installed: run it again once they are free), 4 Orvalen is installed for the whole computer (the MSI;
; nothing is installed), 5 Orvalen did not end, 6 a newer Orvalen is installed for this user (nothing is
; installed; as the MSI, an installer never goes back to an older version).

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
!define MANIFEST "installed-files.txt"
; The user's own data (per user; other users' data is never touched).
!define DATA_ROAMING "$APPDATA\Orvalen"
!define DATA_LOCAL "$LOCALAPPDATA\Orvalen"

; The deployable folder's list, made now.
!tempfile FILES_NSH
!tempfile MANIFEST_FILE
; makensis works in the script's own folder (unless /NOCD): SOURCE_DIR is best given absolute.
!system 'sh "./nsis-file-list.sh" "${SOURCE_DIR}" "${FILES_NSH}" "${MANIFEST_FILE}"' = 0

; The uninstaller the installer writes is signed like everything else it ships (a code-integrity rule
; that admits the publisher would block it otherwise).
!ifdef SIGN_SH
  !ifndef SIGN_TIMESTAMP
    !define SIGN_TIMESTAMP ""
  !endif
  !uninstfinalize 'bash "${SIGN_SH}" "${SIGN_CHAIN}" "${SIGN_KEY}" "%1" "${SIGN_TIMESTAMP}"' = 0
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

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
Var notReplaced
Var tries
Var restartAfter
; The program's arguments when it is started again: "--minimized", or none when its window was open.
Var restartArgs

; A file that cannot be written (a DLL held open by another program) is skipped and counted, so the
; installer can say so and end with an error level rather than report success.
; A file held open (a virus scanner reading it, say) is tried again for about ten seconds before it counts
; as not replaced: most such holds are brief.
!macro InstallFile OUT SRC
  SetOutPath "${OUT}"
  StrCpy $tries 0
  ${Do}
    ClearErrors
    File "${SRC}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $tries $tries + 1
    ${If} $tries >= 10
      IntOp $notReplaced $notReplaced + 1
      DetailPrint "Could not replace a file in ${OUT}: ${SRC}"
      ${Break}
    ${EndIf}
    Sleep 1000
  ${Loop}
!macroend

!define MUI_ICON "${SOURCE_DIR}\data\assets\tray.ico"
!define MUI_UNICON "${SOURCE_DIR}\data\assets\tray.ico"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderPage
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
  ; Read once and cleared, so that the program started again does not pass it on to what it starts.
  StrCpy $restartAfter 0
  ReadEnvStr $R0 "ORVALEN_RESTART_AFTER_UPDATE"
  ${If} $R0 == "1"
  ${AndIf} ${Silent}
    StrCpy $restartAfter 1
  ${EndIf}
  System::Call 'kernel32::SetEnvironmentVariableW(w "ORVALEN_RESTART_AFTER_UPDATE", p 0)'
  StrCpy $restartArgs " --minimized"
  ReadEnvStr $R0 "ORVALEN_RESTART_SHOWN"
  ${If} $R0 == "1"
    StrCpy $restartArgs ""
  ${EndIf}
  System::Call 'kernel32::SetEnvironmentVariableW(w "ORVALEN_RESTART_SHOWN", p 0)'
FunctionEnd

; After an update the program started: what came of it, for the program started again to show
; (update-result.json in the user's data folder). $R5: the error level, $R6: the files not replaced.
Function WriteUpdateResult
  ${If} $restartAfter != 1
    Return
  ${EndIf}
  CreateDirectory "${DATA_LOCAL}\Orvalen"
  ClearErrors
  FileOpen $R4 "${DATA_LOCAL}\Orvalen\update-result.json" w
  ${IfNot} ${Errors}
    FileWrite $R4 '{"version": "${VERSION}", "result": $R5, "not_replaced": $R6}$\r$\n'
    FileClose $R4
  ${EndIf}
FunctionEnd

;; Removes what the list in $INSTDIR lists: its files, then its folders when they are empty.
!macro DEFINE_REMOVE_LISTED un
Function ${un}RemoveListed
  ClearErrors
  FileOpen $R5 "$INSTDIR\${MANIFEST}" r
  ${If} ${Errors}
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $R5 $R6
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ; Line ends off.
    ${Do}
      StrCpy $R7 $R6 1 -1
      ${If} $R7 == "$\r"
      ${OrIf} $R7 == "$\n"
        StrCpy $R6 $R6 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $R6 == ""
      ${Continue}
    ${EndIf}
    StrCpy $R7 $R6 1 -1
    ${If} $R7 == "\"
      StrCpy $R6 $R6 -1
      RMDir "$INSTDIR\$R6"
    ${Else}
      Delete "$INSTDIR\$R6"
    ${EndIf}
  ${Loop}
  FileClose $R5
  Delete "$INSTDIR\${MANIFEST}"
FunctionEnd
!macroend
!insertmacro DEFINE_REMOVE_LISTED ""
!insertmacro DEFINE_REMOVE_LISTED "un."

; $R8: 1 when $INSTDIR is missing or empty.
Function IsFolderEmpty
  StrCpy $R8 1
  ClearErrors
  FindFirst $R9 $R7 "$INSTDIR\*.*"
  ${Do}
    ${If} ${Errors}
    ${OrIf} $R7 == ""
      ${Break}
    ${EndIf}
    ${If} $R7 != "."
    ${AndIf} $R7 != ".."
      StrCpy $R8 0
      ${Break}
    ${EndIf}
    ClearErrors
    FindNext $R9 $R7
  ${Loop}
  FindClose $R9
FunctionEnd

; $R8: 1 when $INSTDIR may be installed into: empty, or an Orvalen installation (ours by its list, or
; by the program and the uninstaller of an installer that kept no list).
Function IsFolderOurs
  StrCpy $R8 1
  ${If} ${FileExists} "$INSTDIR\${MANIFEST}"
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
  ${AndIf} ${FileExists} "$INSTDIR\Orvalen.exe"
    Return
  ${EndIf}
  Call IsFolderEmpty
FunctionEnd

Function CheckFolderPage
  Call IsFolderOurs
  ${If} $R8 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "The folder $INSTDIR already holds other files. Choose an empty folder or the folder of an earlier Orvalen." /SD IDOK
    Abort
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
  ; Orvalen installed for the whole computer (the company's MSI) is the one program here; its updates come
  ; from the administrator. A per-user copy beside it would be a second program on the same data.
  SetRegView 64
  ReadRegStr $R0 HKLM "SOFTWARE\Orvalen\Machine" "InstallDir"
  SetRegView lastused
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0Orvalen.exe"
    ${If} $restartAfter == 1
      ; The program ended for this update: the machine's program takes over again.
      StrCpy $R5 4
      StrCpy $R6 0
      Call WriteUpdateResult
      Call WaitForOrvalen
      Exec '"$R0Orvalen.exe"$restartArgs'
    ${EndIf}
    MessageBox MB_OK|MB_ICONINFORMATION "Orvalen is installed for all users of this computer by your administrator, who also keeps it up to date." /SD IDOK
    SetErrorLevel 4
    Abort
  ${EndIf}
  ; An older installer over a newer program would undo its fixes, signed or not.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$INSTDIR\Orvalen.exe"
    ${VersionCompare} "$R0" "${VERSION}" $R1
    ${If} $R1 == 1
      ${If} $restartAfter == 1
        ; The program ended for this installer: it takes up tracking again.
        StrCpy $R5 6
        StrCpy $R6 0
        Call WriteUpdateResult
        Call WaitForOrvalen
        Exec '"$INSTDIR\Orvalen.exe"$restartArgs'
      ${EndIf}
      MessageBox MB_OK|MB_ICONINFORMATION "A newer version of Orvalen ($R0) is already installed." /SD IDOK
      SetErrorLevel 6
      Abort
    ${EndIf}
  ${EndIf}
  Call IsFolderOurs
  ${If} $R8 != 1
    ; Never mix the program into a folder of someone else's files (the uninstaller would face them).
    MessageBox MB_OK|MB_ICONSTOP "The folder $INSTDIR already holds other files. Choose an empty folder or the folder of an earlier Orvalen." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call WaitForOrvalen
  ; What the earlier version installed goes first, so files this one no longer ships do not stay.
  ${If} ${FileExists} "$INSTDIR\${MANIFEST}"
    Call RemoveListed
  ${ElseIf} ${FileExists} "$INSTDIR\Orvalen.exe"
    ; An installer that kept no list: its own layout.
    Delete "$INSTDIR\*.dll"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\tls"
    RMDir /r "$INSTDIR\imageformats"
    RMDir /r "$INSTDIR\iconengines"
    RMDir /r "$INSTDIR\networkinformation"
    RMDir /r "$INSTDIR\data\assets"
    RMDir "$INSTDIR\data"
  ${EndIf}
  StrCpy $notReplaced 0
  SetOverwrite try
  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR"
  File "/oname=${MANIFEST}" "${MANIFEST_FILE}"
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
  StrCpy $R5 0
  StrCpy $R6 $notReplaced
  ${If} $notReplaced > 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$notReplaced files could not be replaced because another program holds them open. Close it and run the installer again." /SD IDOK
    SetErrorLevel 3
    StrCpy $R5 3
  ${EndIf}
  Call WriteUpdateResult
  ; The updater's program has ended for this update (WaitForOrvalen): the employee's tracking goes on,
  ; with its window as it was.
  ${If} $restartAfter == 1
  ${AndIf} ${FileExists} "$INSTDIR\Orvalen.exe"
    Exec '"$INSTDIR\Orvalen.exe"$restartArgs'
  ${EndIf}
SectionEnd

!delfile "${FILES_NSH}"
!delfile "${MANIFEST_FILE}"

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
  ; Only what the installer put here; the folder itself goes when nothing else is left in it.
  Call un.RemoveListed
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; This user's data (sign-in, state, screenshots) goes only when asked; a silent uninstall keeps it.
  ${IfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also remove your Orvalen data on this computer (sign-in, tracking state and screenshots)?" /SD IDNO IDNO keepData
    RMDir /r "${DATA_LOCAL}\Orvalen"
    RMDir "${DATA_LOCAL}"
    RMDir /r "${DATA_ROAMING}\Orvalen"
    RMDir "${DATA_ROAMING}"
    keepData:
  ${EndIf}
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
