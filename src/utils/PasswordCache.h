// User names and passwords of named connection profiles: HKEY_CURRENT_USER
// <root>"Software\Test\Common\connection profiles\<profile>" holds "user name" (REG_SZ) and "password"
// (scrambled with ZnlEncrypt; REG_BINARY holds the scrambled bytes exactly, a REG_SZ ends at the first
// byte that scrambled to 0). ZnlGetPassword hands them out and asks the user for what is missing. The
// cache entry points remain for callers that expect them; nothing is cached.
#pragma once

#include "platform/Types.h"

// The login prompt takes at most 30 characters per field, so callers' buffers hold 31 bytes.
inline constexpr unsigned kLoginFieldLength = 30;

extern "C" {
BOOL ZnlResetPassword();
BOOL ZnlEnablePasswordCache();
}

// What the profile holds. The user name is copied into its buffer when it is not empty and fits the
// prompt's 30 characters; the password, unscrambled and NUL-terminated, likewise (a NULL password
// buffer counts as present). A stored text that does not fit counts as absent and is not copied.
struct ProfileCredentials {
    bool userName = false;
    bool password = false;
};
ProfileCredentials ReadConnectionProfile(LPCSTR profile, LPSTR userName, LPSTR password);

extern "C" {
// The profile's user name and password (each buffer at least 31 bytes; password may be NULL when only the
// user name is wanted); asks with the login prompt when either is not stored. FALSE only when the user
// cancelled the prompt. The third argument is not used. These two show windows: they are in qrtutilsui.
BOOL ZnlGetPassword(LPCSTR profile, LPSTR userName, LPVOID unused, LPSTR password);
// The login prompt without an owner; TRUE unless the user cancelled.
BOOL LoginDialog(LPCSTR title, LPSTR userName, LPSTR password);
}
