// Resource identifiers of the ping program: its two dialogs, their controls, the icon, the animation
// clips, the success sound and the string table.
#pragma once

enum : int {
    IDD_ZNPING_DIALOG = 102,
    IDD_PERFORM = 130,
    IDR_MAINFRAME = 128, // the program's icon
    IDR_AVI_WAITING = 129,
    IDR_AVI_SUCCESS = 132,
    IDR_WAVE_SUCCESS = 134,

    IDC_PERFORM_ANIMATION = 129,
    IDC_PING = 1003,
    IDC_REMOTE_SYSTEM = 1011,
    IDC_CLOSE = 1013,
    IDC_SERVICE = 1014,
    IDC_REMOTE_SYSTEM_LABEL = 1015,
    IDC_SERVICE_LABEL = 1016,
    IDC_ADDRESS_LABEL = 1017,
    IDC_ADDRESS = 1018,
    IDC_PORT_LABEL = 1019,
    IDC_PORT = 1020,
    IDC_HELP_BUTTON = 1021,
    IDC_STATUS = 1022,
    IDC_SUCCESSES_LABEL = 1023,
    IDC_SUCCESSES = 1024,
    IDC_RESPONSE_TIME_LABEL = 1025,
    IDC_RESPONSE_TIME = 1026,
};

enum : unsigned {
    IDS_ABOUTBOX = 101,
    IDS_SUCCESS = 103,
    IDS_SOCKETS_FAILED = 104,
    IDS_ICMP_SERVICE = 106,
    IDS_PINGING = 107,
    IDS_PINGING_PORT = 110,
    IDS_REMOTE_SYSTEM = 111,
    IDS_PING_SERVICE = 112,
    IDS_PING_BUTTON = 113,
    IDS_EXIT = 114,
    IDS_HELP = 115,
    IDS_TITLE = 116,
    IDS_PINGING_TITLE = 117,
    IDS_CLOSE = 118,
    IDS_NO_PORT = 120,
    IDS_NO_ICMP_MODULE = 121,
    IDS_ADDRESS = 122,
    IDS_NOT_KNOWN = 123,
    IDS_PORT_NUMBER = 124,
    IDS_NOT_APPLICABLE = 125,
    IDS_BLANK = 126,
    IDS_RESOLVING = 127,
    IDS_SUCCESSES = 128,
    IDS_SUCCESSES_FORMAT = 129,
    IDS_RESPONSE_TIME = 130,
    IDS_MILLISECONDS = 131,
    IDS_FAILED = 132,
    IDS_RESOLVE_FAILED = 133,
    IDS_REQUEST_FAILED = 135,
    IDS_ABOUT_TITLE = 136,
    IDS_PRODUCT_SUFFIX = 137,
    IDS_ABOUT = 138,
    IDS_ICMP_NOT_PERMITTED = 139,
    IDS_FAILED_REFUSED = 140,
    IDS_FAILED_NO_ANSWER = 141,
    IDS_FAILED_UNREACHABLE = 142,
    IDS_FAILED_ERROR = 143,
};

// Resource types of the clips and the sound.
inline constexpr const char* kAviResourceType = "AVI";
inline constexpr const char* kWaveResourceType = "WAVE";
// How long one play of a clip lasts.
inline constexpr unsigned kClipMilliseconds = 1000;
