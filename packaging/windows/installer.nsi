; The Windows installer of Varnock (makensis, built by scripts/windows/release.sh).
;
; Installs for the current user without administrator rights by default, into
; %LOCALAPPDATA%\Programs\Varnock; for all users (Program Files, with
; elevation) when chosen on the second page or with /ALLUSERS. Writes the
; Start-menu shortcut, the folder entry "Check Update (Brastel)" and the
; Apps & features entry; an all-users copy gets the marker file installed-copy,
; which makes the program keep its data in %APPDATA% and %LOCALAPPDATA%.
; Installing over an older copy replaces its program files and keeps the rest.
;
; Command line: /S silent, /ALLUSERS or /CURRENTUSER, /D=folder (last).
; Uninstaller: /S silent, /REMOVEDATA also removes the user's data.
;
; Defines from release.sh: VERSION, FILEVERSION, FILES_NSH, SIZE_KB, ICON, OUTFILE.

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP "Varnock"
!define PUBLISHER "Varnock developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnock"
!define ENTRY_KEY "Software\Classes\Directory\shell\brastel"

Name "${APP}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${FILEVERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"
!include "${FILES_NSH}"

!ifndef BCM_SETSHIELD
!define BCM_SETSHIELD 0x160C
!endif

Var AllUsers       ; 1: for all users (Program Files, HKLM)
Var DirGiven       ; 1: /D= named the folder
Var RemoveData     ; uninstaller: 1 removes the user's data too
Var ScopeMe
Var ScopeAll
Var DataBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
Page custom ScopePage ScopePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\varnock.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Farsi"

LangString ScopeTitle ${LANG_ENGLISH} "Who will use Varnock?"
LangString ScopeTitle ${LANG_FARSI} "چه کسانی از Varnock استفاده می‌کنند؟"
LangString ScopeText ${LANG_ENGLISH} "Install Varnock for yourself, or for everyone who uses this computer."
LangString ScopeText ${LANG_FARSI} "Varnock را فقط برای خودتان نصب کنید یا برای همهٔ کاربران این رایانه."
LangString ScopeMe ${LANG_ENGLISH} "Only for me (no administrator rights needed)"
LangString ScopeMe ${LANG_FARSI} "فقط برای من (نیازی به دسترسی مدیر نیست)"
LangString ScopeAll ${LANG_ENGLISH} "For all users (asks for administrator rights)"
LangString ScopeAll ${LANG_FARSI} "برای همهٔ کاربران (دسترسی مدیر خواسته می‌شود)"
LangString Running ${LANG_ENGLISH} "Varnock is running. Close it, then choose Retry."
LangString Running ${LANG_FARSI} "Varnock در حال اجراست. آن را ببندید و سپس «تلاش دوباره» را بزنید."
LangString NoAdmin ${LANG_ENGLISH} "Installing for all users needs administrator rights."
LangString NoAdmin ${LANG_FARSI} "نصب برای همهٔ کاربران به دسترسی مدیر نیاز دارد."
LangString DataTitle ${LANG_ENGLISH} "Your data"
LangString DataTitle ${LANG_FARSI} "داده‌های شما"
LangString DataText ${LANG_ENGLISH} "Varnock's settings, lists and pictures are kept unless you remove them too."
LangString DataText ${LANG_FARSI} "تنظیمات، فهرست‌ها و تصویرهای Varnock نگه داشته می‌شوند، مگر این‌که آن‌ها را هم پاک کنید."
LangString DataBox ${LANG_ENGLISH} "Also remove my settings and data"
LangString DataBox ${LANG_FARSI} "تنظیمات و داده‌های من هم پاک شوند"

; --- scope ------------------------------------------------------------------

; The scope's shell folders and registry root (SHCTX), and the default folder:
; where an earlier install of that scope lives, else the usual place.
!macro ApplyScope UN
Function ${UN}ApplyScope
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    ${If} $DirGiven != 1
        ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
        ${If} $0 != ""
            StrCpy $INSTDIR $0
        ${ElseIf} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APP}"
        ${EndIf}
    ${EndIf}
FunctionEnd
!macroend
!insertmacro ApplyScope ""
!insertmacro ApplyScope "un."

; Starts this program again elevated with the same options and ends this one:
; only an elevated process may write Program Files and HKLM.
!macro Elevate UN
Function ${UN}Elevate
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        Return
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${If} ${Silent}
        ExecShellWait "runas" "$EXEPATH" "$1 /ALLUSERS"
    ${Else}
        ExecShell "runas" "$EXEPATH" "$1 /ALLUSERS"
    ${EndIf}
    ${If} ${Errors}
        MessageBox MB_ICONSTOP "$(NoAdmin)" /SD IDOK
        SetErrorLevel 740
    ${EndIf}
    Quit
FunctionEnd
!macroend
!insertmacro Elevate ""
!insertmacro Elevate "un."

Function .onInit
    ${If} $INSTDIR != ""
        StrCpy $DirGiven 1
    ${EndIf}
    ${GetParameters} $R0
    StrCpy $AllUsers 0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${Else}
        ClearErrors
        ${GetOptions} $R0 "/CURRENTUSER" $R1
        ${If} ${Errors}
            ; Neither named: an earlier all-users install is upgraded in place.
            ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
            ${If} $0 != ""
                StrCpy $AllUsers 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $AllUsers == 1
    ${AndIf} ${Silent}
        Call Elevate
    ${EndIf}
    Call ApplyScope
FunctionEnd

Function ScopePage
    !insertmacro MUI_HEADER_TEXT "$(ScopeTitle)" "$(ScopeText)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 20u 100% 14u "$(ScopeMe)"
    Pop $ScopeMe
    ${NSD_CreateRadioButton} 0 40u 100% 14u "$(ScopeAll)"
    Pop $ScopeAll
    ${If} $AllUsers == 1
        ${NSD_Check} $ScopeAll
    ${Else}
        ${NSD_Check} $ScopeMe
    ${EndIf}
    ; The shield: choosing all users asks for administrator rights.
    SendMessage $ScopeAll ${BCM_SETSHIELD} 0 1
    nsDialogs::Show
FunctionEnd

Function ScopePageLeave
    ${NSD_GetState} $ScopeAll $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $AllUsers 1
        Call Elevate
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call ApplyScope
FunctionEnd

; --- install ------------------------------------------------------------------

; A running program cannot be replaced: ask to close it (silent: fail).
!macro WaitUntilClosed UN
Function ${UN}WaitUntilClosed
    ${Do}
        ClearErrors
        IfFileExists "$INSTDIR\varnock.exe" 0 done
        FileOpen $0 "$INSTDIR\varnock.exe" a
        ${IfNot} ${Errors}
            FileClose $0
            Goto done
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY again
        SetErrorLevel 5
        Quit
        again:
    ${Loop}
    done:
FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Section "Varnock" SecMain
    SectionIn RO
    Call WaitUntilClosed
    SetOutPath "$INSTDIR"
    !insertmacro VarnockInstallFiles

    ; Which kind of copy this is; the program reads it at every start.
    ${If} $AllUsers == 1
        FileOpen $0 "$INSTDIR\installed-copy" w
        FileWrite $0 "all-users$\r$\n"
        FileClose $0
    ${Else}
        Delete "$INSTDIR\installed-copy"
    ${EndIf}
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\varnock.exe" "" "$INSTDIR\varnock.exe" 0

    ; The folder entry, as the program itself writes it.
    WriteRegStr SHCTX "${ENTRY_KEY}" "" "Check Update (Brastel)"
    WriteRegStr SHCTX "${ENTRY_KEY}" "icon" "$INSTDIR\varnock.exe"
    WriteRegStr SHCTX "${ENTRY_KEY}\command" "" '"$INSTDIR\varnock.exe" "%1"'

    ; Apps & features.
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\varnock.exe,0"
    WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; --- uninstall ----------------------------------------------------------------

Function un.onInit
    StrCpy $AllUsers 0
    StrCpy $DirGiven 1
    IfFileExists "$INSTDIR\installed-copy" 0 +2
        StrCpy $AllUsers 1
    ${GetParameters} $R0
    StrCpy $RemoveData 0
    ClearErrors
    ${GetOptions} $R0 "/REMOVEDATA" $R1
    ${IfNot} ${Errors}
        StrCpy $RemoveData 1
    ${EndIf}
    ${If} $AllUsers == 1
        Call un.Elevate
    ${EndIf}
    Call un.ApplyScope
FunctionEnd

Function un.DataPage
    !insertmacro MUI_HEADER_TEXT "$(DataTitle)" "$(DataText)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateCheckbox} 0 20u 100% 14u "$(DataBox)"
    Pop $DataBox
    nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
    ${NSD_GetState} $DataBox $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $RemoveData 1
    ${EndIf}
FunctionEnd

; Removes the folder entry below ROOT when it starts this copy (another copy's
; entry is left alone).
!macro RemoveEntry ROOT
    ReadRegStr $0 ${ROOT} "${ENTRY_KEY}" "icon"
    ${If} $0 == "$INSTDIR\varnock.exe"
        DeleteRegKey ${ROOT} "${ENTRY_KEY}"
    ${EndIf}
!macroend

Section "Uninstall"
    Call un.WaitUntilClosed
    !insertmacro VarnockRemoveFiles
    Delete "$INSTDIR\installed-copy"
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\${APP}.lnk"
    !insertmacro RemoveEntry SHCTX
    ; The program writes the entry for the user who runs it.
    !insertmacro RemoveEntry HKCU
    DeleteRegKey SHCTX "${UNINST_KEY}"

    ${If} $RemoveData == 1
        ; A per-user copy keeps its data beside the program; an all-users
        ; copy in the user's application data folders.
        RMDir /r "$INSTDIR"
        SetShellVarContext current
        RMDir /r "$APPDATA\${APP}"
        RMDir /r "$LOCALAPPDATA\${APP}"
    ${Else}
        RMDir "$INSTDIR"
    ${EndIf}
SectionEnd
