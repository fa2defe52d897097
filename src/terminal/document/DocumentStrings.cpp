// The session document's string table.
#include "terminal/document/DocumentStrings.h"

#include <algorithm>
#include <iterator>

namespace qrt::term {
namespace {

// Sorted by number.
const DocumentString kStrings[] = {
    {102, "Failed to create object.  Make sure the object is entered in the system registry."},
    {109, "Sending File(s)"},
    {110, "Receiving File(s)"},
    {114, "Connecting to "},
    {116, "An unexpected error %lu has occurred"},
    {118, "You are about to add a Non-Conditional rule to the Global rules section\nProceed?"},
    {129, "The current connection will be closed. This may cause a remote application to terminate and lose "
          "unsaved data.\nDo you wish to continue ?"},
    {130, "Please disconnect before attempting this operation."},
    {140, "Error the specified zzc file is not compatiable with this program"},
    {169, "Are you sure you want to terminate the existing session?"},
    {174, "Untitled"},
    {175, "Login"},
    {176, "Login To %1"},
    {177, "Connection Properties"},
    {178, "Terminal Settings Files (*.zze)|*.zze|All Files (*.*)|*.*||"},
    {179, "zze"},
    {180, "Log Files|*.log|All Files|*.*||"},
    {183, "Error loading file"},
    {188, "A transport error occurred while trying to open the connection."},
    {190, "The connection has been refused."},
    {192, "The connection timed out."},
    {194, "The specified host could not be found."},
    {196, "The required protocol DLL could not be found."},
    {198, "Error initializing the specified protocol."},
    {200, "An error occurred while trying to read information from the registry."},
    {208, "Script Files (*.zzs)|*.zzs|All Files (*.*)|*.*||"},
    {210, "zzs"},
    {211, "log"},
    {221, "The following Terminal Settings file could not be opened:\n'%1'"},
    {223, "The following error occurred while attempting to access device: "},
    {224, "The following error occurred while attempting to access the device specified"},
    {233, "Terminal Popup Menu Files (*.zzp)|*.zzp|All Files (*.*)|*.*||"},
    {234, "zzp"},
    {235, "The X Server failed to load."},
    {236, "Configurable Toolbar Files (*.zzb)|*.zzb|All Files (*.*)|*.*||"},
    {266,
     "The Rules Agent Editor is either missing or corrupt.\nPlease ensure this module has been installed."},
    {267, "You currently have the Rules Agent Editor open for this session.\nThis must be closed before this "
          "operation can be performed."},
    {268, "Failed to create temporary file in\n \"%s\""},
    {269, "zzb"},
    {270, "The rules editor cannot edit in place in this window: this desktop (Wayland without an X server) "
          "does not let one program's window live inside another's. It opens in a window of its own."},
    {271, "The session's embedded objects could not be read: their data in the file is damaged. The session "
          "opens without them."},
    {273, "No text editor could be started for\n \"%s\"\n\nSet the desktop's application for text files, or "
          "VISUAL or EDITOR to the editor to run in a terminal window."},
    {274, "The host has locked the keyboard: keys typed now are not sent."},
    {275, "Waiting for the rules editor's answer"},
    {1462, "Failed to load Patterned Border style."},
    {1463,
     "This configuration file is set up to use Host Support which is not installed on this machine and is "
     "therefore disabled. \n\nIf Host Support functionality is required, re-run set-up."},
    {1464,
     "For a Host Support base connection, please use a login script, otherwise disable Host Support in the "
     "Session Properties property sheet."},
    {1466, "This session uses Host Support, but the connection was not opened with Host Support invoked."},
    {1484,
     "Unexpected error encountered in Host Support DLL while trying to initialize Host Support Server."},
    {1516, "Host Support client error: the connection could not be formed."},
    {1517, "Host Support client error: the host did not answer."},
    {1519, "Host Support client error: the host refused the request."},
    {1520, "Host Support client error: the reply from the host was not understood."},
    {1524, "Host Support failed while forming the connection (address)."},
    {1525, "Host Support failed while forming the connection (service)."},
    {1526, "Host Support failed while forming the connection (socket)."},
    {1527, "Host Support failed while forming the connection (connect)."},
    {1536, "Host Support failed while forming the connection (session)."},
    {1550, "Error encountered while communicating with remote server\nBad or corrupt packet received"},
    {1551, "Error encountered while encrypting/decrypting data"},
    {1552, "Password authentication requries a password"},
    {1553, "Remote server did not accept password"},
    {1554, "Remote server failed to create terminal session"},
    {1555, "Remote server does not support required SSH cipher"},
    {1556, "Remote server does not support required SSH authentication method"},
    {1557, "Remote server using unacceptable/insecure keys"},
    {1558, "Failed to open private key file"},
    {1559, "Private key file too large to load"},
    {1560, "Private key file could not be loaded"},
    {1561, "Unabled to read entire private key file"},
    {1562, "Incorrect passphrase for private key file"},
    {1563, "Private key file is passphrase protected"},
    {1564, "Private key file is encrypted with an unsupported cipher"},
    {1565, "Remote server rejected private key"},
    {1566, "Remote server did not accept challenge response"},
    {1567, "Private key was not in a valid SSH format"},
    {1568, "Unknown or untrusted host, connection canceled."},
    {1569, "Remote server is using an incompatible protocol version"},
    {1570, "The Remote server that you are trying to connect to is using the SSH2 protocol and "
           "either does not support or is not configured to use version 1."},
    {20161, "A page already exists with that name."},
    {25000, "The maximum number of Host Support connections to the remote host are in use."},
    {25001, "Host Support client: the connection to the host was lost."},
    {25002, "Host Support client: initialisation failed."},
    {25003, "Error encountered in Host Support Client!\n\nMemory allocation failure."},
    {25004, "Host Support client: the request could not be sent."},
    {25005, "Host Support: the messages could not be registered."},
    {25006, "Host Support: the message window could not be created."},
    {25007, "Host Support: the non-terminal messages could not be registered."},
    {25008, "Host Support: the non-terminal message window could not be created."},
    {25009, "Host Support: the library could not be initialised."},
    {25010, "Host Support: the connection could not be formed."},
    {25011, "Exceeded maximum number of allowed transport connections."},
    {25012, "Exceeded maximum number of allowed connections."},
    {25013, "Exceeded maximum number of allowed protocols."},
    {25014, "Host Support: the server did not start."},
    {25015, "Host Support: the server did not answer."},
    {25016, "Host Support: the server refused the session."},
    {25017, "Host Support: the server ended the session."},
    {25018, "Host Support failed while forming the connection (12)."},
    {25019, "Host Support failed while forming the connection (11)."},
    {25020, "Host Support failed while forming the connection (10)."},
    {25021, "Host Support failed while forming the connection (9)."},
    {25022, "Host Support failed while forming the connection (8)."},
    {25023, "Host Support failed while forming the connection (7)."},
    {25024, "Host Support failed while forming the connection (6)."},
    {25025, "Host Support failed while forming the connection (5)."},
    {25026, "Host Support failed while forming the connection (3)."},
    {25027, "Host Support: the logical connection could not be registered."},
    {25028, "Host Support: the logical connection could not be opened."},
    {25029, "Host Support: the logical connection could not be initialised."},
    {25030, "Host Support: the logical connection was refused."},
    {35078, "Are you sure you want to reset the terminal?"},
    {35131, "Would you like to start the Quorbis Face-Lifting Wizard?"},
};

} // namespace

// Hands out the same table that DocumentText searches, so a test can walk every entry in order and
// check that the numbers rise. The count is written through the pointer without a check, so
// callers must pass a valid one. It is the entry count that std::size takes from the array at
// compile time, so adding or removing an entry needs no other change here. The array has static
// storage, so the returned pointer stays valid for the whole run and is never freed by the caller.
const DocumentString* DocumentStrings(std::size_t* count) {
    *count = std::size(kStrings);
    // The pointer is the first entry of the const array itself, and only indexes below *count may
    // be read through it.
    return kStrings;
}

// Finds the text by binary search, which works only while kStrings stays sorted by rising number:
// an entry put out of order can make a number that is in the table come back empty. For example,
// for 177 lower_bound stops at the first entry whose number is not below 177, the 177 entry
// itself, and its text is returned. For 101 it stops at 102, the numbers differ and the result is
// empty. For 40000 it runs past 35131 to the end, again empty. Placeholders such as %1 or %s come
// back as they are; filling them is the caller's job.
CString DocumentText(UINT id) {
    // lower_bound passes the table entry first and the searched number second, so the lambda takes
    // them in that order and asks whether the entry's number is below it; if two entries shared a
    // number, the first of them would be found.
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const DocumentString& s, UINT value) { return s.id < value; });
    // The end check comes first because the past-the-end position has no entry whose id could be
    // read. The equality test is needed because lower_bound also stops at a larger number when the
    // searched one is absent, as with 101 landing on 102. Both misses give an empty CString, which
    // is how callers learn that the table has no such number.
    return it != std::end(kStrings) && it->id == id ? CString(it->text) : CString();
}

} // namespace qrt::term
