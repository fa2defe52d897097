// Resource identifiers of the SSH plug-in: the Configure SSH dialog, the unknown-host dialog and their
// strings.
#pragma once

enum : int {
    IDD_SSH_CONFIG = 25000,
    IDC_SSH_PORT = 25001,
    IDC_SSH_KEY_FILE = 25002,
    IDD_SSH_KNOWN_HOSTS = 25003,
    IDC_SSH_LEGACY_NOTE = 25004,
    IDC_SSH_DEFAULT = 25050,
    IDC_SSH_PASSWORD = 25051,
    IDC_SSH_RSA = 25052,
    IDC_SSH_BROWSE = 25053,
    IDC_SSH_ADD_HOST = 25052, // in the unknown-host dialog
};

enum : unsigned {
    IDS_SSH_KEY_FILTER = 25000,
    IDS_SSH_KEY_TITLE = 25001,
    IDS_SSH_HOST_KEY_CHANGED = 25002,
    IDS_SSH_HOST_KEY_CHANGED_CAPTION = 25003,
};
