// Asking the user for connection-profile credentials with the login prompt (see PasswordCache.h).
#include "utils/CLoginDlg.h"
#include "utils/PasswordCache.h"

BOOL ZnlGetPassword(LPCSTR profile, LPSTR userName, LPVOID, LPSTR password) {
    ProfileCredentials found = ReadConnectionProfile(profile, userName, password);
    if (found.userName && found.password)
        return TRUE;
    return LoginDialogWnd("", userName, password, nullptr);
}

BOOL LoginDialog(LPCSTR title, LPSTR userName, LPSTR password) {
    return LoginDialogWnd(title, userName, password, nullptr);
}
