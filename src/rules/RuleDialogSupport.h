// Pieces shared by the rules agent's dialogs: the parameter-token button of the text fields, the hints
// some dialogs show on OK, and the key-sequence editor that the smart-cursor dialog opens.
#pragma once

#include <functional>

#include "platform/Types.h"

class CWnd;

namespace qrt::rules {

// The number of the parameter token that the Parameter button inserts into a text: one more than the
// highest single digit that follows "<P" in it, at least 1 ("<P10>" counts as parameter 1).
int NextParameterNumber(const CString& text);
// Replaces the selection of the dialog's edit field by the next parameter token and focuses the field.
void InsertParameterToken(CWnd* dialog, int fieldId);

// Shows a hint string of the resource library unless the user switched that hint off (HintUser).
void ShowHint(UINT stringId);

// Lets the user edit a key sequence in its readable notation in the "Define Sequence" dialog; TRUE with
// the edited text on OK. Tests may install an editor of their own in its place.
using KeySequenceEditor = std::function<BOOL(CWnd* parent, CString& sequence)>;
BOOL EditKeySequence(CWnd* parent, CString& sequence);
// Installs the editor; returns the one it replaces.
KeySequenceEditor SetKeySequenceEditor(KeySequenceEditor editor);

} // namespace qrt::rules
