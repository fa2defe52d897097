// Pieces shared by the rules agent's dialogs: the parameter-token button of the text fields and the
// key-sequence editor that the smart-cursor dialog opens.
#pragma once

#include "platform/Types.h"
#include "utils/CdlgKeySequence.h"

class CWnd;

namespace qrt::rules {

// The number of the parameter token that the Parameter button inserts into a text (CdlgKeySequence.h).
using ::NextParameterNumber;
// Replaces the selection of the dialog's edit field by the next parameter token and focuses the field.
void InsertParameterToken(CWnd* dialog, int fieldId);

// Lets the user edit a key sequence in its readable notation in "Define Sequence"; TRUE with the edited
// text on OK, FALSE with the text unchanged otherwise.
BOOL EditKeySequence(CWnd* parent, CString& sequence);

} // namespace qrt::rules
