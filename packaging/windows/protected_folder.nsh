; Folders whose access list the setup sets: SetFolderAccess for any security descriptor, and
; ProtectedFolder DIR for the folder of what runs as the system (services, machine-wide COM
; servers), which ordinary users may read and run but not change. Include after texts.nsh
; (RightsFailed).
!ifndef PROTECTED_FOLDER_NSH
!define PROTECTED_FOLDER_NSH

!include "LogicLib.nsh"

; Stack, top first: the folder, the descriptor in SDDL, the SECURITY_INFORMATION flags. Creates
; the folder and sets its access list from the descriptor; a failure is reported and makes the
; setup's exit code 3.
Function SetFolderAccess
  Exch $0  ; folder
  Exch
  Exch $1  ; descriptor
  Exch 2
  Exch $2  ; flags
  Push $3
  Push $4
  Push $5
  CreateDirectory "$0"
  StrCpy $5 1
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r1, i 1, *p .r3, p 0) i.r4'
  ${If} $4 != 0
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r3, *i .r4, *p .r1, *i .r4) i'
    System::Call 'advapi32::SetNamedSecurityInfoW(w r0, i 1, i r2, p 0, p 0, p r1, p 0) i.r5'  ; SE_FILE_OBJECT
    System::Call 'kernel32::LocalFree(p r3) p'
  ${EndIf}
  ${If} $5 != 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(RightsFailed)$\r$\n$0" /SD IDOK
    SetErrorLevel 3
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The folder DIR, created if need be, inherits nothing (PROTECTED_DACL_SECURITY_INFORMATION |
; DACL_SECURITY_INFORMATION) and passes its entries to all below it: the system and the
; administrators may do anything, the local Users group may only read and run (0x1200a9:
; FILE_GENERIC_READ | FILE_GENERIC_EXECUTE). So no user can replace a program that runs as the
; system there, nor put a library beside it.
!macro ProtectedFolder DIR
  Push 0x80000004
  Push "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
  Push "${DIR}"
  Call SetFolderAccess
!macroend

!endif
