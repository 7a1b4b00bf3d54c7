; ProtectedFolder DIR: DIR (created if need be) gets an access list of its own, inherited by all
; below it and protected from what its parent passes down: full control for Administrators and
; SYSTEM, read and execute for Users. A program there cannot be replaced by an ordinary user.
!include "LogicLib.nsh"

Function ProtectedFolder
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  CreateDirectory "$0"
  StrCpy $4 1
  ; 0x1200a9: read and execute, as the "Read & execute" of the security dialog.
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", i 1, *p .r1, p 0) i.r2'
  ${If} $2 != 0
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r2, *p .r3, *i .r2) i'
    ; SE_FILE_OBJECT; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION.
    System::Call 'advapi32::SetNamedSecurityInfoW(w r0, i 1, i 0x80000004, p 0, p 0, p r3, p 0) i.r4'
    System::Call 'kernel32::LocalFree(p r1) p'
  ${EndIf}
  ${If} $4 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ProtectedFolderFailed)$\r$\n$0" /SD IDOK
    SetErrorLevel 3
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macro ProtectedFolder DIR
  Push "${DIR}"
  Call ProtectedFolder
!macroend
