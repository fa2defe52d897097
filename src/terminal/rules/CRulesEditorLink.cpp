// The rules editor's hand-off file.
#include "terminal/rules/CRulesEditorLink.h"

#include "rules/CParseDetails.h"

namespace qrt::term {

BOOL CRulesEditorLink::Create(CParseDetails& rules, CString& folder) {
    if (!MakeFile(".ZZR", folder))
        return FALSE;
    if (!rules.ArchiveToFile(GetFileName().c_str())) {
        Discard();
        return FALSE;
    }
    TakeStamp();
    return TRUE;
}

} // namespace qrt::term
