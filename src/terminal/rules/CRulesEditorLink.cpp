// The rules editor's hand-off file.
#include "terminal/rules/CRulesEditorLink.h"

#include "rules/CParseDetails.h"

namespace qrt::term {

BOOL CRulesEditorLink::Create(CParseDetails& rules, CString& folder) {
    if (!MakeFile(".ZZR", folder))
        return FALSE;
    // In the session form, whether or not the session was ever saved: the editor tells a session's rules
    // from an object's by it, and an object's editor ends with its container, saving into this file.
    const BOOL reference = rules.IsSessionReference;
    rules.IsSessionReference = 1;
    BOOL written = FALSE;
    try {
        written = rules.ArchiveToFile(GetFileName().c_str());
    } catch (...) {
        rules.IsSessionReference = reference;
        Discard();
        throw;
    }
    rules.IsSessionReference = reference;
    if (!written) {
        Discard();
        return FALSE;
    }
    TakeStamp();
    m_keeper = std::make_unique<qrt::ui::StopKeeper>([this] { Discard(); });
    return TRUE;
}

} // namespace qrt::term
