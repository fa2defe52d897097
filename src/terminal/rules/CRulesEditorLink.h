// The hand-off of a session's rules to the rules editor: a private temporary rules file (".ZZR"; created
// exclusively, mode 0600), watched for the editor's saves, and deleted when the link ends.
//
// Usage rules: one link per session document, on the user-interface thread. Create writes the file;
// HasChanged tells (once per save) that the editor wrote it since it was last looked at; the destructor
// deletes the file (qrt::ui::ItemFile, which embedded objects use too), and so does the end of the
// display, which ends the terminal without its destructors (the editor on the same display ends with it
// and keeps its unsaved rules elsewhere).
#pragma once

#include <memory>

#include "platform/Types.h"
#include "platform/ui/OleItemFile.h"
#include "platform/ui/TerminationRequest.h"

class CParseDetails;

namespace qrt::term {

class CRulesEditorLink : public qrt::ui::ItemFile {
public:
    // Writes the rules to a new temporary rules file. FALSE when no file could be made (folder gives
    // out the folder tried, for the message) or written.
    BOOL Create(CParseDetails& rules, CString& folder);

private:
    std::unique_ptr<qrt::ui::StopKeeper> m_keeper;
};

} // namespace qrt::term
