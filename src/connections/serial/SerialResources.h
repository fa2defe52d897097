// Resource identifiers of the serial plug-in: the Configure Port Settings and FILE Properties dialogs,
// the Send Break menu and the plug-in's strings.
#pragma once

enum : int {
    IDD_FILE_PROPERTIES = 20900,
    IDR_SERIAL_EXTRAS = 20901,
    IDC_PORT_LIST = 20902,
    IDC_PORT_PROPERTIES = 20903,
    IDC_FILE_NAME = 20904,
    IDC_FILE_BROWSE = 20905,
    IDC_FILE_ASK = 20906,
    IDC_FILE_ALWAYS = 20907,
    IDC_ADVANCED_PORTS = 20908,
    IDD_PICK_PORT = 20909,
};

enum : unsigned {
    IDS_SERIAL_MENU_CONNECTION = 20950,
    IDS_SERIAL_SEND_BREAK = 20951,
    IDS_SERIAL_NO_PORT_SETTINGS = 20952,
    IDS_SERIAL_PORT_MISSING = 20953,
    IDS_SERIAL_FILE_PORT = 20954,
    IDS_SERIAL_FILE_NAME_TOO_LONG = 20955,
    IDS_SERIAL_PORT_DESCRIPTION = 20956,
    IDS_SERIAL_NO_PORT_CHOSEN = 20957,
};
