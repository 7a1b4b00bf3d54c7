; The setup program HRMTools-Setup-<version>.exe: the Windows deliverables as components, the
; download service and the servers registered through their own switches, an uninstaller in Apps
; and Features. Silent: /S, /COMPONENTS=A,B,... and /DEMODB (DataServer serves a demo database).
; makensis -DVERSION=... -DTARGET_CPU=x86|amd64 -DCOMPONENTS=<components.nsh> -DOUTFILE=...
; COMPONENTS, written by the build, says which components exist and which files each carries.

Unicode true
!if "${TARGET_CPU}" == "amd64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"
!include "${COMPONENTS}"

${StrStr}

!define PRODUCT "HRM Tools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HRMTools"
!define UNINSTALLER "Uninstall.exe"
!define SERVICE "QXPunchFetchSvc"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"
; The servers, in a folder only administrators may change, and their data below it.
!define SERVERS "$INSTDIR\Servers"
!define SERVER_DATA "$INSTDIR\Servers\Data"
!define DATA_SERVICE "HrmDataServer"
!define UPGRADE_SERVICE "HrmUpgradeServer"
!define SERVICES_KEY "SYSTEM\CurrentControlSet\Services"
!define DATASERVER_LISTEN "127.0.0.1:8008"

; 1 when the silent install was given /DEMODB: DataServer serves a new demo database.
Var DemoDatabase

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if "${TARGET_CPU}" == "amd64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
; A second setup offers the folder of the first.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" ""

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; English where the system speaks neither language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!include "texts.nsh"
!include "protected_folder.nsh"

; PunchFetchSvc.exe with its Rec\, Log\ and dbcon.dll, and the substitute camera control: what
; runs as the system lives where ordinary users cannot change it.
!define SERVICE_DIR "$INSTDIR\Service"

; The service named on the stack asked to stop; returns once it has stopped and its process has
; ended (so its program file can be replaced), or after 30 s and 10 s. Through the service control
; manager itself: sc.exe's output differs between Windows languages.
!macro DefineStopService prefix
  Function ${prefix}StopService
    Exch $6
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    StrCpy $5 0
    System::Call 'advapi32::OpenSCManager(p 0, p 0, i 0x0001) p.r0'  ; SC_MANAGER_CONNECT
    ${If} $0 != 0
      ; SERVICE_STOP | SERVICE_QUERY_STATUS
      System::Call 'advapi32::OpenService(p r0, t r6, i 0x0024) p.r1'
      ${If} $1 != 0
        ; SERVICE_STATUS_PROCESS: a SERVICE_STATUS, then the process id.
        System::Call '*(i, i, i, i, i, i, i, i, i) p.r2'
        System::Call 'advapi32::QueryServiceStatusEx(p r1, i 0, p r2, i 36, *i .r4) i.r3'
        ${If} $3 != 0
          System::Call '*$2(i, i, i, i, i, i, i, i .r4)'
          ${If} $4 != 0
            System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r4) p.r5'  ; SYNCHRONIZE
          ${EndIf}
        ${EndIf}
        System::Call 'advapi32::ControlService(p r1, i 1, p r2) i'  ; SERVICE_CONTROL_STOP
        ${For} $3 1 300
          System::Call 'advapi32::QueryServiceStatus(p r1, p r2) i.r4'
          ${If} $4 == 0
            ${Break}
          ${EndIf}
          System::Call '*$2(i, i .r4)'
          ${If} $4 == 1  ; SERVICE_STOPPED
            ${Break}
          ${EndIf}
          Sleep 100
        ${Next}
        System::Free $2
        System::Call 'advapi32::CloseServiceHandle(p r1)'
      ${EndIf}
      System::Call 'advapi32::CloseServiceHandle(p r0)'
    ${EndIf}
    ${If} $5 != 0
      System::Call 'kernel32::WaitForSingleObject(p r5, i 10000) i'
      System::Call 'kernel32::CloseHandle(p r5)'
    ${EndIf}
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
    Pop $6
  FunctionEnd
!macroend
!insertmacro DefineStopService ""
!insertmacro DefineStopService "un."

; PunchFetch.exe of the setup's folder asked to close: its window ends the program on a close
; message (after the download cycle that may be running). Returns once every such instance has
; ended, or after 60 s for one that has not, so that its program file can be replaced.
!macro DefineClosePunchFetch prefix
  Function ${prefix}ClosePunchFetch
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $0 0
    ${Do}
      ; Other programs' windows may be of the same class: the process's program file decides.
      System::Call 'user32::FindWindowExW(p 0, p r0, w "TfrmMain", p 0) p.r0'
      ${If} $0 == 0
        ${Break}
      ${EndIf}
      System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
      ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i r1) p.r2'
      ${If} $2 != 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i.r4'
        ${If} $4 != 0
        ${AndIf} $3 == "$INSTDIR\PunchFetch.exe"
          System::Call 'user32::PostMessageW(p r0, i 0x0010, p 0, p 0) i'  ; WM_CLOSE
          System::Call 'kernel32::WaitForSingleObject(p r2, i 60000) i.r4'
          ${If} $4 == 0  ; WAIT_OBJECT_0: its window is gone, so the search starts again
            StrCpy $0 0
          ${EndIf}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r2)'
      ${EndIf}
    ${Loop}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro DefineClosePunchFetch ""
!insertmacro DefineClosePunchFetch "un."

!macro StopService prefix name
  Push "${name}"
  Call ${prefix}StopService
!macroend

; Starts the service named on the stack; $0 is 1 when the service manager took the start, else 0.
Function StartService
  Exch $3
  StrCpy $0 0
  System::Call 'advapi32::OpenSCManager(p 0, p 0, i 0x0001) p.r1'
  ${If} $1 != 0
    System::Call 'advapi32::OpenService(p r1, t r3, i 0x0010) p.r2'  ; SERVICE_START
    ${If} $2 != 0
      System::Call 'advapi32::StartService(p r2, i 0, p 0) i.r0'
      System::Call 'advapi32::CloseServiceHandle(p r2)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r1)'
  ${EndIf}
  Pop $3
FunctionEnd

!macro StartService name
  Push "${name}"
  Call StartService
!macroend

Section "-Common"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The service's Parameters value NAME set to VALUE unless the site has one already.
!macro DefaultParameter service name value
  ReadRegStr $1 HKLM "${SERVICES_KEY}\${service}\Parameters" "${name}"
  ${If} $1 == ""
    WriteRegStr HKLM "${SERVICES_KEY}\${service}\Parameters" "${name}" "${value}"
  ${EndIf}
!macroend

; A server's program registered as its service, or an earlier registration pointed at it with its
; settings kept; $0 is 0 when that worked.
!macro RegisterServer program service
  ExecWait '"${SERVERS}\${program}" /INSTALL /SILENT' $0
!macroend

; Starts a server's service, or says it did not start.
!macro StartServer service
  !insertmacro StartService "${service}"
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(ServerStartFailed) ${service}" /SD IDOK
  ${EndIf}
!macroend

; Off unless chosen: a workstation reaches the site's servers. Before the download programs, so a
; one-machine site's dbcon.dll and server are there when the download service starts.
!ifdef HAVE_DataServer
Section /o "$(SecDataServer)" SecDataServer
  !insertmacro StopService "" "${DATA_SERVICE}"
  !insertmacro ProtectedFolder "${SERVERS}"
  SetOutPath "${SERVERS}"
  !insertmacro InstallFiles_DataServer
  !insertmacro InstallFiles_DbconTool
  ; The database and its journal are written by the service's account.
  !insertmacro GrantModify "LS" "${SERVER_DATA}"
  !insertmacro RegisterServer "dataserver.exe" "${DATA_SERVICE}"
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ServerInstallFailed) ${DATA_SERVICE}" /SD IDOK
    SetErrorLevel 3
  ${Else}
    ; Readable by the service's account and administrators alone; a second setup keeps it.
    ExecWait '"${SERVERS}\dataserver.exe" /NEWSECRET "${SERVER_DATA}\dataserver.password"' $0
    ${If} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(PasswordFileFailed)" /SD IDOK
      SetErrorLevel 3
    ${EndIf}
    !insertmacro DefaultParameter "${DATA_SERVICE}" "listen" "${DATASERVER_LISTEN}"
    !insertmacro DefaultParameter "${DATA_SERVICE}" "password-file" "${SERVER_DATA}\dataserver.password"
    Call ChooseDatabase
    Call WriteLocalDbCon
    ReadRegStr $1 HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "db"
    ReadRegStr $2 HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "odbc-file"
    ${If} $1 != ""
    ${OrIf} $2 != ""
      !insertmacro StartServer "${DATA_SERVICE}"
    ${Else}
      MessageBox MB_OK|MB_ICONINFORMATION "$(DataServerNeedsDatabase)$\r$\n${SERVER_DATA}\odbc.txt$\r$\n${SERVER_DATA}\hrm.db" /SD IDOK
    ${EndIf}
  ${EndIf}
SectionEnd
!endif

!ifdef HAVE_UpgradeServer
Section /o "$(SecUpgradeServer)" SecUpgradeServer
  !insertmacro StopService "" "${UPGRADE_SERVICE}"
  !insertmacro ProtectedFolder "${SERVERS}"
  SetOutPath "${SERVERS}"
  !insertmacro InstallFiles_UpgradeServer
  ; What the clients are offered: administrators put the programs' files there.
  CreateDirectory "${SERVERS}\Upgrades"
  !insertmacro RegisterServer "upgrade-server.exe" "${UPGRADE_SERVICE}"
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ServerInstallFailed) ${UPGRADE_SERVICE}" /SD IDOK
    SetErrorLevel 3
  ${Else}
    !insertmacro DefaultParameter "${UPGRADE_SERVICE}" "root" "${SERVERS}\Upgrades"
    !insertmacro StartServer "${UPGRADE_SERVICE}"
  ${EndIf}
SectionEnd
!endif

; A window program: its files and its Start-menu entry.
!macro WindowProgram id
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles_${id}
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\${id}.lnk" "$INSTDIR\${id}.exe"
!macroend

!ifdef HAVE_PunchFetch
Section "$(SecPunchFetch)" SecPunchFetch
  Call ClosePunchFetch
  !insertmacro WindowProgram PunchFetch
  !insertmacro GrantModify "BU" "$INSTDIR\Rec"
SectionEnd
!endif

!ifdef HAVE_PunchFetchSvc
Section "$(SecPunchFetchSvc)" SecPunchFetchSvc
  ; An earlier setup's service: stopped before its program file is replaced, and its
  ; registration, wherever its program was, removed for the new one.
  !insertmacro StopService "" "${SERVICE}"
  !insertmacro ProtectedFolder "${SERVICE_DIR}"
  SetOutPath "${SERVICE_DIR}"
  !insertmacro InstallFiles_PunchFetchSvc
  CreateDirectory "${SERVICE_DIR}\Rec"
  CreateDirectory "${SERVICE_DIR}\Log"
  ; The service reads the dbcon.dll beside its program; a copy of the site's, once.
  ${IfNot} ${FileExists} "${SERVICE_DIR}\dbcon.dll"
  ${AndIf} ${FileExists} "$INSTDIR\dbcon.dll"
    CopyFiles /SILENT "$INSTDIR\dbcon.dll" "${SERVICE_DIR}"
  ${EndIf}
  ; An earlier setup put the service where users may write: that copy must not stay runnable.
  Delete "$INSTDIR\PunchFetchSvc.exe"
  ExecWait '"${SERVICE_DIR}\PunchFetchSvc.exe" /UNINSTALL /SILENT'
  ExecWait '"${SERVICE_DIR}\PunchFetchSvc.exe" /INSTALL /SILENT' $0
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ServiceInstallFailed)" /SD IDOK
    SetErrorLevel 3
  ${Else}
    !insertmacro StartService "${SERVICE}"
    ${If} $0 != 1
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(ServiceStartFailed)" /SD IDOK
    ${EndIf}
  ${EndIf}
SectionEnd
!endif

!ifdef HAVE_DocSnap
Section "$(SecDocSnap)" SecDocSnap
  !insertmacro WindowProgram DocSnap
  ; It writes DocSnap\\ and SysPar.ini in the folder itself.
  !insertmacro GrantModify "BU" "$INSTDIR"
SectionEnd
!endif

; Off unless chosen: where the camera maker's control is installed, this one must not replace
; its registration.
!ifdef HAVE_DocCamera
Section /o "$(SecDocCamera)" SecDocCamera
  !insertmacro ProtectedFolder "${SERVICE_DIR}"
  SetOutPath "${SERVICE_DIR}"
  !insertmacro InstallFiles_DocCamera
  ; Registered for every user, so it runs in their programs: never from a folder they may write.
  ${If} ${FileExists} "$INSTDIR\DocCameraSubstitute.dll"
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\DocCameraSubstitute.dll"'
    Delete "$INSTDIR\DocCameraSubstitute.dll"
  ${EndIf}
  ExecWait '"$SYSDIR\regsvr32.exe" /s "${SERVICE_DIR}\DocCameraSubstitute.dll"' $0
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ControlRegisterFailed)" /SD IDOK
    SetErrorLevel 3
  ${EndIf}
SectionEnd
!endif

!ifdef HAVE_CamSnap
Section "$(SecCamSnap)" SecCamSnap
  !insertmacro WindowProgram CamSnap
  ; It writes Capture.bmp in the folder itself.
  !insertmacro GrantModify "BU" "$INSTDIR"
SectionEnd
!endif

!ifdef HAVE_TarnwickUpgrade
Section "$(SecTarnwickUpgrade)" SecTarnwickUpgrade
  !insertmacro WindowProgram TarnwickUpgrade
  ; It writes every file of the folder in the folder itself.
  !insertmacro GrantModify "BU" "$INSTDIR"
SectionEnd
!endif

!ifdef HAVE_SmsLink
Section "$(SecSmsLink)" SecSmsLink
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles_SmsLink
SectionEnd
!endif

!ifdef HAVE_TarnwickUpgradeLib
Section "$(SecTarnwickUpgradeLib)" SecTarnwickUpgradeLib
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles_TarnwickUpgradeLib
SectionEnd
!endif

!ifdef HAVE_DataServer
; The database of a new DataServer, unless the site named one: the demo database when /DEMODB was
; given, else hrm.db or the ODBC connection file odbc.txt where the administrator put them.
Function ChooseDatabase
  ReadRegStr $1 HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "db"
  ReadRegStr $2 HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "odbc-file"
  ${If} $1 != ""
  ${OrIf} $2 != ""
    Return
  ${EndIf}
  ${If} $DemoDatabase == 1
  ${AndIfNot} ${FileExists} "${SERVER_DATA}\hrm.db"
    ExecWait '"${SERVERS}\dataserver.exe" init-demo "${SERVER_DATA}\hrm.db"' $0
  ${EndIf}
  ${If} ${FileExists} "${SERVER_DATA}\hrm.db"
    WriteRegStr HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "db" "${SERVER_DATA}\hrm.db"
  ${ElseIf} ${FileExists} "${SERVER_DATA}\odbc.txt"
    WriteRegStr HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "odbc-file" "${SERVER_DATA}\odbc.txt"
  ${EndIf}
FunctionEnd

; The download programs of this folder get a dbcon.dll for the server on this machine (loopback,
; its password), unless they have one: a one-machine site works at once. The password reaches
; dbcon.exe on its standard input, never on a command line.
Function WriteLocalDbCon
  StrCpy $3 0
  !ifdef HAVE_PunchFetch
    ${If} ${SectionIsSelected} ${SecPunchFetch}
    ${OrIf} ${FileExists} "$INSTDIR\PunchFetch.exe"
      StrCpy $3 1
    ${EndIf}
  !endif
  !ifdef HAVE_PunchFetchSvc
    ${If} ${SectionIsSelected} ${SecPunchFetchSvc}
    ${OrIf} ${FileExists} "${SERVICE_DIR}\PunchFetchSvc.exe"
      StrCpy $3 1
    ${EndIf}
  !endif
  ; The port of a loopback listen setting, the default's or the site's.
  ReadRegStr $1 HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "listen"
  StrCpy $4 $1 10
  StrCpy $1 $1 "" 10
  ReadRegStr $2 HKLM "${SERVICES_KEY}\${DATA_SERVICE}\Parameters" "password-file"
  ${If} $3 == 1
  ${AndIf} $4 == "127.0.0.1:"
  ${AndIfNot} ${FileExists} "$INSTDIR\dbcon.dll"
    ExecWait '"$SYSDIR\cmd.exe" /c ""${SERVERS}\dbcon.exe" write --address 127.0.0.1 --port $1 --idle-minutes 0 "$INSTDIR\dbcon.dll" < "$2""' $0
    ${If} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(DbConWriteFailed)" /SD IDOK
      SetErrorLevel 3
    ${EndIf}
  ${EndIf}
FunctionEnd
!endif

!macro Describe id
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec${id}} $(Desc${id})
!macroend
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro ForEachComponent Describe
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; /COMPONENTS=A,B,... (for a silent roll-out): exactly the components named are installed.
!macro PickComponent id
  ${StrStr} $1 ",$0," ",${id},"
  ${If} $1 == ""
    SectionSetFlags ${Sec${id}} 0
  ${Else}
    SectionSetFlags ${Sec${id}} ${SF_SELECTED}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/COMPONENTS=" $0
  ${IfNot} ${Errors}
    !insertmacro ForEachComponent PickComponent
  ${EndIf}
  StrCpy $DemoDatabase 0
  ClearErrors
  ${GetOptions} $R0 "/DEMODB" $0
  ${IfNot} ${Errors}
    StrCpy $DemoDatabase 1
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

!macro RemoveFiles id
  !insertmacro RemoveFiles_${id}
!macroend

; Only what setup put there goes: dbcon.dll (both), SysPar.ini, TarnwickUpgrade.ini, Rec\, Log\,
; DocSnap\, the servers' data and whatever else the programs or their users left stay, and with
; them the folders.
Section "Uninstall"
  ${If} ${FileExists} "$INSTDIR\PunchFetch.exe"
    Call un.ClosePunchFetch
  ${EndIf}
  ${If} ${FileExists} "${SERVICE_DIR}\PunchFetchSvc.exe"
    !insertmacro StopService "un." "${SERVICE}"
    ExecWait '"${SERVICE_DIR}\PunchFetchSvc.exe" /UNINSTALL /SILENT'
  ${EndIf}
  ${If} ${FileExists} "${SERVERS}\dataserver.exe"
    !insertmacro StopService "un." "${DATA_SERVICE}"
    ExecWait '"${SERVERS}\dataserver.exe" /UNINSTALL /SILENT'
  ${EndIf}
  ${If} ${FileExists} "${SERVERS}\upgrade-server.exe"
    !insertmacro StopService "un." "${UPGRADE_SERVICE}"
    ExecWait '"${SERVERS}\upgrade-server.exe" /UNINSTALL /SILENT'
  ${EndIf}
  ${If} ${FileExists} "${SERVICE_DIR}\DocCameraSubstitute.dll"
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "${SERVICE_DIR}\DocCameraSubstitute.dll"'
  ${EndIf}
  !insertmacro ForEachComponent RemoveFiles
  RMDir "${SERVICE_DIR}"
  ; The servers' data (Servers\Data) stays, and with it their folder.
  Delete "${SERVERS}\dbcon.exe"
  RMDir "${SERVERS}\Upgrades"
  RMDir "${SERVERS}"
  Delete "${START_MENU}\*.lnk"
  RMDir "${START_MENU}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
