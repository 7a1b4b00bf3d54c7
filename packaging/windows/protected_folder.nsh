; Folders whose access list the setup sets: SetFolderAccess for any security descriptor,
; GrantModify ACCOUNT FOLDER for a folder an account may change, and ProtectedFolder DIR for the
; folder of what runs as the system or as a server's service (services, machine-wide COM servers),
; which ordinary users may read and run but not change. Include after texts.nsh (RightsFailed,
; ProtectedFolderFailed).
!ifndef PROTECTED_FOLDER_NSH
!define PROTECTED_FOLDER_NSH

!include "LogicLib.nsh"

; Stack, top first: the folder, the descriptor in SDDL, the SECURITY_INFORMATION flags, the text
; that reports a failure. Creates the folder and sets its access list from the descriptor; a
; failure is reported with the folder and makes the setup's exit code 3.
Function SetFolderAccess
  Exch $0  ; folder
  Exch
  Exch $1  ; descriptor
  Exch
  Exch 2
  Exch $2  ; flags
  Exch 3
  Exch $3  ; failure text
  Exch 3
  Push $4
  Push $5
  Push $6
  CreateDirectory "$0"
  StrCpy $6 1
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r1, i 1, *p .r4, p 0) i.r5'
  ${If} $5 != 0
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r4, *i .r5, *p .r1, *i .r5) i'
    System::Call 'advapi32::SetNamedSecurityInfoW(w r0, i 1, i r2, p 0, p 0, p r1, p 0) i.r6'  ; SE_FILE_OBJECT
    System::Call 'kernel32::LocalFree(p r4) p'
  ${EndIf}
  ${If} $6 != 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$3$\r$\n$0" /SD IDOK
    SetErrorLevel 3
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $2
  Pop $1
  Pop $0
  Pop $3
FunctionEnd

; The folder, created if need be, gets an explicit entry giving ACCOUNT (an SDDL trustee: BU the
; local Users group, LS the servers' local service account) modify rights (0x1301bf: read, write,
; execute and delete, as the "Modify" of the security dialog), inherited by all below it. The
; rights the folder inherits stay (UNPROTECTED_DACL_SECURITY_INFORMATION |
; DACL_SECURITY_INFORMATION).
!macro GrantModify account folder
  Push "$(RightsFailed)"
  Push 0x20000004
  Push "D:(A;OICI;0x1301bf;;;${account})"
  Push "${folder}"
  Call SetFolderAccess
!macroend

; The folder DIR, created if need be, inherits nothing (PROTECTED_DACL_SECURITY_INFORMATION |
; DACL_SECURITY_INFORMATION) and passes its entries to all below it: the system and the
; administrators may do anything, the local Users group may only read and run (0x1200a9:
; FILE_GENERIC_READ | FILE_GENERIC_EXECUTE). So no user can replace a program that runs as the
; system or as a service there, nor put a library beside it.
!macro ProtectedFolder DIR
  Push "$(ProtectedFolderFailed)"
  Push 0x80000004
  Push "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
  Push "${DIR}"
  Call SetFolderAccess
!macroend

!endif
