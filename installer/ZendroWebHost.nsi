; Setup of ZendroWebHost, for one user or for every user of the machine: puts the host into the
; user's programs folder (HKEY_CURRENT_USER, no elevation) or into the machine's (HKLM, with
; administrator rights), has it register itself with Chrome, Chromium, Edge and Firefox
; ("ZendroWebHost.exe --register [--all-users]" writes the native messaging manifests beside it and
; the browsers' keys), and adds the Start menu entry of its check-up.
;
; cmake/installer.cmake builds it and passes
;   ZENDRO_VERSION    the product version (four numbers, from CMakeLists.txt)
;   ZENDRO_HOST_EXE   the executable to install
;   ZENDRO_SETTINGS   the header it writes from installer/settings.cmake
;   ZENDRO_SETUP_OUT  the setup program to write
; and, for a signed release only,
;   ZENDRO_UNINSTALLER_SIGNER  a program that signs the uninstaller, given its path, in place
; Silent use: ZendroWebHostSetup.exe /S [/CurrentUser | /AllUsers] [/D=<folder>], Uninstall.exe /S.
; /CurrentUser is the default. /AllUsers without administrator rights ends with exit code 740
; (ERROR_ELEVATION_REQUIRED), asking nothing when silent.

Unicode true
; Debian's Wine runs only 64-bit programs, and the host is one.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; The program's own icon for the setup and its uninstaller.
Icon "${__FILEDIR__}/../resources/ZendroWebHost.ico"
UninstallIcon "${__FILEDIR__}/../resources/ZendroWebHost.ico"
; The same commit builds the same setup: no file times from the build machine.
SetDateSave off
!ifdef ZENDRO_UNINSTALLER_SIGNER
  ; Run on the uninstaller as makensis writes it, before it goes into the setup.
  !uninstfinalize '"${ZENDRO_UNINSTALLER_SIGNER}" "%1"' = 0
!endif

!include LogicLib.nsh
!include FileFunc.nsh
!include "${ZENDRO_SETTINGS}"

!define PRODUCT "Zendro Web Host"
!define EXE "ZendroWebHost.exe"
!define UNINSTALLER "Uninstall.exe"
; The check-up window for people without a terminal.
!define CHECKUP_LINK "$SMPROGRAMS\Zendro Web Host check-up.lnk"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\ZendroWebHost"
; Windows' "The requested operation requires elevation."
!define ERROR_ELEVATION_REQUIRED 740
!define ALLUSERS_NEEDS_ADMIN "Installing ${PRODUCT} for all users of this computer needs administrator rights. Right-click the setup and choose $\"Run as administrator$\", or install it for yourself alone."
!define UNINSTALL_NEEDS_ADMIN "${PRODUCT} is installed for all users of this computer: removing it needs administrator rights."
!define CLASSES "Software\Classes"
; The host's registration for Windows' Default apps (src/desktop/association.cpp writes it): its own
; magnet class, its Capabilities and the RegisteredApplications value that names them.
!define MAGNET_CLASS "ZendroWebHost.Magnet"
!define CAPABILITIES_PARENT "Software\ZendroWebHost"
!define REGISTERED_APPS "Software\RegisteredApplications"
!define REGISTERED_NAME "Zendro Web Host"
; SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL)
!define SHCNE_ASSOCCHANGED 0x08000000
; How long a running host may keep its executable busy before setup or uninstall gives up on it.
!define BUSY_RETRIES 100
!define BUSY_RETRY_MS 100

Name "${PRODUCT} ${ZENDRO_VERSION}"
OutFile "${ZENDRO_SETUP_OUT}"

; One user (%LOCALAPPDATA%\Programs, HKCU) unless told /AllUsers (%ProgramFiles%, HKLM): NSIS's own
; MultiUser.nsh. An upgrade goes where the previous version of that scope went. Its installation
; mode page needs the mixed execution level, but the setup still asks Windows for no elevation:
; "highest" would put a UAC prompt before every administrator's install for themselves, also a
; silent one. An administrator installs for all users from an elevated start (Run as
; administrator, an elevated prompt, a deployment tool as SYSTEM), where the page offers the choice.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "ZendroWebHost"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Install ${PRODUCT} for every user of this computer, or for you alone?"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "For all users (into Program Files; an administrator updates it)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "For me alone"
!define MULTIUSER_INSTALLMODEPAGE_SHOWUSERNAME
!include MultiUser.nsh
RequestExecutionLevel user

VIProductVersion "${ZENDRO_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${ZENDRO_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${ZENDRO_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Runs the installed host with one of its set-up commands (--register, --unregister), its report
; lines into the setup's log; $0 is its exit code, "error" when it could not be started.
!macro RunHost command
  nsExec::ExecToLog '"$INSTDIR\${EXE}" ${command}'
  Pop $0
!macroend

; The browser may be running the host right now: a running executable cannot be overwritten but
; can be renamed. The .old left by an earlier update or upgrade may itself still be running and
; block the rename; then the executable can go when it is not running, or else wait a while.
Function MoveAsideInstalledHost
  Push $0
  ${For} $0 1 ${BUSY_RETRIES}
    ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
      ${Break}
    ${EndIf}
    Delete "$INSTDIR\${EXE}.old"
    ClearErrors
    Rename "$INSTDIR\${EXE}" "$INSTDIR\${EXE}.old"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    Delete "$INSTDIR\${EXE}"
    ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
      ${Break}
    ${EndIf}
    Sleep ${BUSY_RETRY_MS}
  ${Next}
  Pop $0
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    Abort "$INSTDIR\${EXE} is in use and cannot be replaced"
  ${EndIf}
FunctionEnd

; True when the command line holds `option` (as MultiUser.nsh reads its own switches).
!macro HasOption option result
  ${GetParameters} ${result}
  ${GetOptions} ${result} "${option}" ${result}
  ${If} ${Errors}
    StrCpy ${result} ""
  ${Else}
    StrCpy ${result} "1"
  ${EndIf}
!macroend

Function .onInit
  ; HKLM through the 64-bit view, where 64-bit browsers and the host read.
  SetRegView 64
  StrCpy $1 $INSTDIR  ; from /D=, which MultiUser.nsh would otherwise replace
  ; MultiUser.nsh answers /AllUsers without rights with a message box that no silent run can
  ; answer: say it here, and in a silent run only through the exit code.
  ClearErrors
  !insertmacro HasOption "/AllUsers" $0
  ${If} $0 == "1"
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
    ${AndIf} $0 != "Power"
      MessageBox MB_OK|MB_ICONSTOP "${ALLUSERS_NEEDS_ADMIN}" /SD IDOK
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
  ${EndIf}
  !insertmacro MULTIUSER_INIT
  ${If} $1 != ""
    StrCpy $INSTDIR $1
  ${EndIf}
FunctionEnd

Section "ZendroWebHost"
  SetOutPath "$INSTDIR"
  Call MoveAsideInstalledHost
  ClearErrors
  File "/oname=${EXE}" "${ZENDRO_HOST_EXE}"
  ${If} ${Errors}
    Abort "Cannot write $INSTDIR\${EXE}"
  ${EndIf}
  ; Gone unless the previous host is still running; the next update or the uninstaller takes it.
  Delete "$INSTDIR\${EXE}.old"

  ClearErrors
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${ZENDRO_VERSION}"
  ; The installed program's own icon (its first, index 0) in Apps & features.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    Abort "Cannot write the registry keys of the uninstall entry"
  ${EndIf}
  CreateShortCut "${CHECKUP_LINK}" "$INSTDIR\${EXE}" "--check-up" "$INSTDIR\${EXE}" 0
  ${If} ${Errors}
    Abort "Cannot write ${CHECKUP_LINK}"
  ${EndIf}

  ; The program knows what its registration must be; its lines go to this log.
  ${If} $MultiUser.InstallMode == "AllUsers"
    !insertmacro RunHost "--register --all-users"
  ${Else}
    !insertmacro RunHost "--register"
  ${EndIf}
  ${If} $0 != 0
    Abort "ZendroWebHost.exe --register failed ($0): the browsers cannot start the host"
  ${EndIf}
SectionEnd

; A host started by the browser may still hold its executable for a moment.
Function un.DeleteBusyFile
  Exch $0
  Push $1
  ${For} $1 1 ${BUSY_RETRIES}
    Delete "$0"
    ${IfNot} ${FileExists} "$0"
      ${Break}
    ${EndIf}
    Sleep ${BUSY_RETRY_MS}
  ${Next}
  Pop $1
  Pop $0
FunctionEnd

Function un.onInit
  SetRegView 64
  StrCpy $1 $INSTDIR  ; the uninstaller's own folder, or the one _?= names
  !insertmacro MULTIUSER_UNINIT
  StrCpy $INSTDIR $1
  ; The copy for all users is the one HKLM's entry records; it goes only with administrator rights.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP "${UNINSTALL_NEEDS_ADMIN}" /SD IDOK
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
    StrCpy $INSTDIR $1
  ${EndIf}
FunctionEnd

; Deletes the HKCU key on the stack when it holds neither values nor subkeys (DeleteRegKey's
; /ifempty looks at subkeys alone).
Function un.DeleteBareUserKey
  Exch $0
  Push $1
  Push $2
  ClearErrors
  EnumRegValue $1 HKCU "$0" 0
  EnumRegKey $2 HKCU "$0" 0
  ${If} "$1$2" == ""
  ${AndIfNot} ${Errors}
    DeleteRegKey HKCU "$0"
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Uninstall"
  ; The .torrent and magnet association belongs to whoever its open command starts; remove it
  ; only when that is this installation's host (the comparison ignores letter case, as paths do).
  StrCpy $1 '"$INSTDIR\${EXE}" "%1"'
  ReadRegStr $0 HKCU "${CLASSES}\Zendro Web\shell\open\command" ""
  ${If} $0 == $1
    ; .torrent goes value by value: other programs' entries among its candidates ("Open with")
    ; stay, and so does everything while .torrent names another program.
    ReadRegStr $0 HKCU "${CLASSES}\.torrent" ""
    ${If} $0 == "Zendro Web"
      DeleteRegValue HKCU "${CLASSES}\.torrent" ""
      DeleteRegValue HKCU "${CLASSES}\.torrent" "Content Type"
    ${EndIf}
    DeleteRegValue HKCU "${CLASSES}\.torrent\OpenWithProgids" "Zendro Web"
    Push "${CLASSES}\.torrent\OpenWithProgids"
    Call un.DeleteBareUserKey
    Push "${CLASSES}\.torrent"
    Call un.DeleteBareUserKey
    DeleteRegKey HKCU "${CLASSES}\Zendro Web"
  ${EndIf}
  ReadRegStr $0 HKCU "${CLASSES}\Magnet\shell\open\command" ""
  ${If} $0 == $1
    DeleteRegKey HKCU "${CLASSES}\Magnet"
  ${EndIf}
  ; The registration for Default apps goes with the magnet class it names, when that starts this
  ; installation's host; other programs' RegisteredApplications values stay.
  ReadRegStr $0 HKCU "${CLASSES}\${MAGNET_CLASS}\shell\open\command" ""
  ${If} $0 == $1
    DeleteRegKey HKCU "${CLASSES}\${MAGNET_CLASS}"
    DeleteRegKey HKCU "${CAPABILITIES_PARENT}\Capabilities"
    DeleteRegKey /ifempty HKCU "${CAPABILITIES_PARENT}"
    DeleteRegValue HKCU "${REGISTERED_APPS}" "${REGISTERED_NAME}"
  ${EndIf}
  System::Call "shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)"

  ; Only the browsers' keys that name this installation's manifests go, and the manifests; another
  ; copy's registration stays. A failure is logged and ends in the exit code; the files still go.
  ${If} $MultiUser.InstallMode == "AllUsers"
    !insertmacro RunHost "--unregister --all-users"
  ${Else}
    !insertmacro RunHost "--unregister"
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "ZendroWebHost.exe --unregister failed ($0)"
    SetErrorLevel 2
  ${EndIf}
  Delete "${CHECKUP_LINK}"

  Push "$INSTDIR\${EXE}"
  Call un.DeleteBusyFile
  Push "$INSTDIR\${EXE}.old"
  Call un.DeleteBusyFile
  ; What an update that was stopped while staging left: never a program, always ours.
  Delete "$INSTDIR\${EXE}.staged"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: anything else in the folder is not ours to remove.
  RMDir "$INSTDIR"
  ${If} "$INSTDIR" == "$LOCALAPPDATA\Programs\ZendroWebHost"
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
  ; The host's log and its older half; the folder only when nothing else is in it. A copy for all
  ; users leaves each user's log to that user.
  ${If} $MultiUser.InstallMode == "CurrentUser"
    Delete "$LOCALAPPDATA\ZendroWebHost\host.log"
    Delete "$LOCALAPPDATA\ZendroWebHost\host.log.1"
    RMDir "$LOCALAPPDATA\ZendroWebHost"
  ${EndIf}

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; A user's profile may have lacked the parent before the setup made it; the machine's is Windows'.
  ${If} $MultiUser.InstallMode == "CurrentUser"
    DeleteRegKey /ifempty HKCU "${UNINSTALL_PARENT}"
  ${EndIf}
SectionEnd
