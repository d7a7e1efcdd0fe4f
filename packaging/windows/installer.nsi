; The Quelm Skydrift installer: the program, its DLLs and the demo content to
; Program Files, a Start-menu entry for every user, an entry in the list of
; installed programs, replays (.qsr) opened by the replay player, and an
; uninstaller. The game itself fills each user's
; folder, %LOCALAPPDATA%\Quelm Skydrift, from the installed "content" on that
; user's first start; the uninstaller leaves those folders alone.
;
; makensis -DVERSION=1.0 -DSTAGE=... -DOUTFILE=... -DICON=... -DLICENCE=...
; (packaging/windows/make-packages.cmake writes STAGE's file lists).
; A 64-bit installer, as the game is: it runs where the game can.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Quelm Skydrift"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuelmSkydrift"
!define REPLAY_CLASS "QuelmSkydrift.Replay"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Quelm Skydrift developers"
VIAddVersionKey "LegalCopyright" "Quelm Skydrift developers"

LicenseData "${LICENCE}"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
!include "${STAGE}/install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quelm-skydrift.exe" "" \
    "$INSTDIR\quelm-skydrift.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quelm Skydrift developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quelm-skydrift.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; A replay opens in the replay player (double-click, or "Open with").
  WriteRegStr HKLM "Software\Classes\.qsr" "" "${REPLAY_CLASS}"
  WriteRegStr HKLM "Software\Classes\${REPLAY_CLASS}" "" "${PRODUCT} replay"
  WriteRegStr HKLM "Software\Classes\${REPLAY_CLASS}\DefaultIcon" "" "$INSTDIR\quelm-skydrift.exe,0"
  WriteRegStr HKLM "Software\Classes\${REPLAY_CLASS}\shell\open\command" "" \
    '"$INSTDIR\quelm-play-replay.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
!include "${STAGE}/uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: anything a user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Classes\${REPLAY_CLASS}"
  ; .qsr goes only while it still names our class: another program may have
  ; taken it since.
  ReadRegStr $0 HKLM "Software\Classes\.qsr" ""
  StrCmp $0 "${REPLAY_CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.qsr"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
