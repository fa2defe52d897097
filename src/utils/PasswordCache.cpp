// Connection-profile credentials (asking the user for them is in PasswordPrompt.cpp).
#include "utils/PasswordCache.h"

#include <cstring>

#include "utils/PasswordScrambler.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kProfilesKey = "Software\\Test\\Common\\connection profiles\\";
// The stored password is read into a buffer of this size.
constexpr UINT kStoredPasswordSize = 256;

// Clears a buffer that held password bytes, so that no copy outlives its use.
void Wipe(void* buffer, size_t size) {
    volatile auto* bytes = static_cast<volatile char*>(buffer);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace

BOOL ZnlResetPassword() {
    return TRUE;
}

BOOL ZnlEnablePasswordCache() {
    return TRUE;
}

ProfileCredentials ReadConnectionProfile(LPCSTR profile, LPSTR userName, LPSTR password) {
    ProfileCredentials found;
    CString key = CString(kProfilesKey) + (profile ? profile : "");
    CString user;
    GetRegValue(HKEY_CURRENT_USER, key.c_str(), "user name", REG_SZ + REG_CSTRING, &user, 0, 1);
    if (!user.empty() && user.size() <= kLoginFieldLength && userName) {
        std::memcpy(userName, user.c_str(), user.size() + 1);
        found.userName = true;
    }
    if (!password) {
        found.password = true;
        return found;
    }
    char stored[kStoredPasswordSize] = {};
    UINT length = 0;
    CString text;
    if (GetRegValue(HKEY_CURRENT_USER, key.c_str(), "password", REG_SZ + REG_CSTRING, &text, 0, 1) != 0 &&
        text.size() < kStoredPasswordSize) {
        length = static_cast<UINT>(text.size());
        std::memcpy(stored, text.data(), length);
    } else {
        UINT size =
            GetRegValue(HKEY_CURRENT_USER, key.c_str(), "password", REG_BINARY, stored, sizeof stored, 1);
        length = size <= sizeof stored ? size : 0;
    }
    Wipe(text.data(), text.size());
    if (length > 0 && length <= kLoginFieldLength) {
        ZnlEncrypt(stored, length);
        std::memcpy(password, stored, length);
        password[length] = '\0';
        found.password = true;
    }
    Wipe(stored, sizeof stored);
    return found;
}
