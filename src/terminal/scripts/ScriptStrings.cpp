// The texts of the script player and learner.
#include "terminal/scripts/ScriptStrings.h"

#include <algorithm>
#include <iterator>

namespace qrt::term {

namespace {

// Sorted by number.
const ScriptString kStrings[] = {
    {IDS_SCRIPT_FILES_FILTER, "Script Files (*.zzs)|*.zzs|All Files (*.*)|*.*||"},
    {IDS_SCRIPT_FILES_EXTENSION, "zzs"},
    {IDS_HSS_START_MISSING,
     "The \"start_hss\" token which is needed to lanch host support is missing from the script file.\n\n"
     "Select Yes to automatically invoke the \"Start HSS\" functionality before the script is "
     "terminated.\n\nSelect No to abort this connection and terminate the script."},
    {IDS_HSS_ASSOCIATION_FAILED, "Failed to add the Script-Association pair in registry"},
    {IDS_HSS_START_NEEDED,
     "For proper operation of Host Support based connections, the \"Start HSS\" functionality has to be "
     "invoked after the physical connection has been formed.\n\nSelect Yes to automatically invoke the "
     "\"Start HSS\" functionality before the script is terminated.\n\nSelect No to abort this connection "
     "and terminate the script."},
    {IDS_TERMINAL_EMULATOR, "Terminal Emulator"},
    {IDS_SCRIPT_UNKNOWN_COMMAND,
     "Script Error: Unknown command\n\nFile: %s\nLine: %s\n\nContinue processing ?"},
    {IDS_SCRIPT_NO_ENDWAITFOR, "Script Error: no ENDWAITFOR found."},
    {IDS_SCRIPT_NO_ENDMESSAGE, "Script Error: no ENDMESSAGE found."},
    {IDS_SCRIPT_CANNOT_OPEN, "Unable to open script file: %1"},
    {IDS_SCRIPT_PLEASE_WAIT, "Processing, Please wait..."},
    {IDS_LEARN_HSS_QUESTION,
     "Host Support must be invoked by using the HSS script button.\n\nSelect Yes to automatically invoke "
     "Host Support.\n\nSelect No to abort this connection and the script learning process.\n\nSelect "
     "Cancel to return back to the script learning process."},
    {IDS_LEARN_NO_FOLDER_NAME, "Failed to get directory name for storing the script file."},
    {IDS_LEARN_NO_FOLDER, "Failed to create directory for storing script file."},
    {IDS_LEARN_COPY_FAILED, "Failed to create new script file"},
};

} // namespace

// lower_bound needs kStrings sorted by id. A missing id such as 40010 reaches the end or a larger
// id and gives an empty text.
CString ScriptMessage(UINT id) {
    const auto found = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                        [](const ScriptString& entry, UINT key) { return entry.id < key; });
    // Texts are returned as stored: placeholders such as %s and %1 are left for the caller to
    // fill.
    return found != std::end(kStrings) && found->id == id ? CString(found->text) : CString();
}

// The returned pointer is the static table itself and stays valid for the program's life. *count
// receives its number of entries.
const ScriptString* ScriptStrings(std::size_t* count) {
    *count = std::size(kStrings);
    return kStrings;
}

} // namespace qrt::term
