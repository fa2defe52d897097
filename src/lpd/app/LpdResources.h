// Resource numbers of the LPD server program: strings, dialogs and commands.
#pragma once

namespace qrt::lpd {

enum : unsigned {
    IDS_CONFIG_CAPTION = 20,
    IDS_PRINTER_NAME = 29,
    IDS_QUEUE = 30,
    IDS_CANNOT_CREATE_DIRECTORY = 31,
    IDS_FULL_PATH = 32,
    IDS_TIP_IDLE = 33,
    IDS_TIP_HELD = 34,
    IDS_TIP_BUSY = 35,
    IDS_TIP_STARTING = 36,
    IDS_TIP_NOT_LISTENING = 37,
    IDS_OLE_FAILED = 100,
    IDS_SOCKETS_FAILED = 104,
    IDS_MAPPED_NAME = 135,
    IDS_SELECT_SPOOL_FOLDER = 136,
    IDS_REMOTE_PRINT_SERVER = 137,
    IDS_NO_ENTRIES = 138,
    IDS_DUPLICATE_QUEUE = 139,
    IDS_PRINTER_REMOVED = 140,
    IDS_SPOOL_NOT_EMPTY = 154,
    IDS_PRODUCT = 155,
    IDS_HARLOW = 156,
    IDS_SHORT_PATH = 157,
    IDS_BAD_ADDRESS = 158,
    IDS_BAD_PORT = 159,
    IDS_NO_HOSTS = 160,
    IDS_BAD_JOB_SIZE = 161,
    IDS_BAD_CONTROL_SIZE = 162,
    IDS_BAD_CONNECTIONS = 163,
    IDS_CANNOT_LISTEN = 164,
    IDS_QUEUE_BLANKS = 165,
    IDS_BAD_LOG_FILE = 166,
    IDS_CAPTION = 57344,
};

enum : unsigned {
    IDD_PRINTERS = 1000,
    IDD_GENERAL = 2000,
    IDD_QUEUE = 3000,
    IDD_LOGGING = 3001,
    IDD_NETWORK = 3010,
};

enum : unsigned {
    // The printer list's images, 32 pixels wide each, magenta (255, 0, 255) transparent: a local printer,
    // a network printer and a file, each also with the mark of unformatted jobs.
    IDB_PRINTERS = 147,
};

// Controls.
enum : int {
    IDC_ASSOCIATE = 1001,
    IDC_PRINTER_LIST = 1002,
    IDC_PROPERTIES = 1004,
    IDC_QUEUE_PRINTER = 1020,
    IDC_LOW = 1024,
    IDC_MEDIUM = 1025,
    IDC_HIGH = 1026,
    IDC_LOW_TEXT = 1029,
    IDC_MEDIUM_TEXT = 1030,
    IDC_HIGH_TEXT = 1031,
    IDC_ENABLE_LOGGING = 1032,
    IDC_LEVEL_GROUP = 1033,
    IDC_LOG_GROUP = 1034,
    IDC_LOG_BROWSE = 1035,
    IDC_LOG_FILE = 1036,
    IDC_UNFORMATTED = 1037,
    IDC_SPOOL_PATH = 2002,
    IDC_SPOOL_BROWSE = 2003,
    IDC_DEFAULT_FONT = 2005,
    IDC_CHOSEN_FONT = 2006,
    IDC_CHANGE_FONT = 2007,
    IDC_RUN_MINIMIZED = 2008,
    IDC_QUEUE_NAME = 3002,
    IDC_LISTEN_ADDRESS = 3011,
    IDC_PORT = 3012,
    IDC_ALLOWED_HOSTS = 3013,
    IDC_MAX_JOB = 3014,
    IDC_MAX_CONTROL = 3015,
    IDC_MAX_CONNECTIONS = 3016,
};

// Commands of the icon's menu.
enum : unsigned {
    ID_START_LISTENING = 1,
    ID_ASK_ABOUT_STRAY_FILES = 2,
    ID_CONFIGURE = 32786,
    ID_PRINTER_FONT = 32773,
    ID_ABOUT = 57664,
    ID_EXIT = 57665,
};

} // namespace qrt::lpd
