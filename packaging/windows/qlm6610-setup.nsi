; The Windows installer: the programs under Program Files, a Start-menu
; entry, and an uninstaller that Windows lists among its installed programs.
; `/S` installs and uninstalls without a window. CMake (CMakeLists.txt here)
; runs makensis with QLM_BUILD_NSH, the build's facts: the version, the
; publisher, the icon, the installer's file name, and the programs the
; build made.
Unicode true
; 64-bit programs, so a 64-bit installer: it sees 64-bit Windows' own
; Program Files and registry, and does not start on 32-bit Windows at all.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "${QLM_BUILD_NSH}"
!include LogicLib.nsh
!include FileFunc.nsh

; The install folder's, the uninstall key's and the tool's entry's name.
!define SHORT_NAME "QLM6610"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${SHORT_NAME}"
!define UNINSTALLER "uninstall.exe"
!define PANEL_SHORTCUT "$SMPROGRAMS\${QLM_PRODUCT}.lnk"
; Without the panel the tool alone is installed: a console program, so its
; entry opens a command prompt in the install folder, where it runs by name.
!define TOOL_SHORTCUT "$SMPROGRAMS\${SHORT_NAME} Command Prompt.lnk"

Name "${QLM_PRODUCT}"
OutFile "${QLM_OUTFILE}"
InstallDir "$PROGRAMFILES64\${SHORT_NAME}"
; A second install goes where the first one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
Icon "${QLM_ICON}"
UninstallIcon "${QLM_ICON}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${QLM_VERSION_QUAD}"
VIAddVersionKey "ProductName" "${QLM_PRODUCT}"
VIAddVersionKey "CompanyName" "${QLM_PUBLISHER}"
VIAddVersionKey "FileDescription" "${QLM_PRODUCT} ${QLM_VERSION} Setup"
VIAddVersionKey "FileVersion" "${QLM_VERSION}"
VIAddVersionKey "ProductVersion" "${QLM_VERSION}"
VIAddVersionKey "LegalCopyright" "${QLM_PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro ForEveryUser
  ; Program Files and HKLM are the machine's: so are the Start-menu entry
  ; (ProgramData's Start menu) and the registry's 64-bit view.
  SetShellVarContext all
  SetRegView 64
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "Installing and removing ${QLM_PRODUCT} needs an administrator's rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro ForEveryUser
FunctionEnd

Function un.onInit
  !insertmacro ForEveryUser
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !insertmacro QLM_INSTALL_PROGRAMS
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The shortcut's working folder is the output path set above.
  ; One entry: the panel's when there is one (an install over one of the
  ; other kind drops the other's).
!ifdef QLM_PANEL
  Delete "${TOOL_SHORTCUT}"
  CreateShortcut "${PANEL_SHORTCUT}" "$INSTDIR\${QLM_PANEL}" "" "$INSTDIR\${QLM_PANEL}" 0
!else
  Delete "${PANEL_SHORTCUT}"
  CreateShortcut "${TOOL_SHORTCUT}" "$SYSDIR\cmd.exe" "/K ${QLM_TOOL} --help"
!endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${QLM_PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${QLM_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${QLM_PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
!ifdef QLM_PANEL
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${QLM_PANEL}",0'
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${QLM_TOOL}",0'
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Windows shows it in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Delete "${PANEL_SHORTCUT}"
  Delete "${TOOL_SHORTCUT}"
  !insertmacro QLM_REMOVE_PROGRAMS
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: files the user put there stay, and so does their folder.
  RMDir "$INSTDIR"
  ; Last, so that Windows lists the programs until they are gone.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
