// Inserting parameter tokens into edit boxes (see TextTokens.h).
#include "utils/TextTokens.h"

#include <algorithm>

#include "platform/ui/Controls.h"

namespace {

// The byte offset in UTF-8 text of a position that an edit box counts in UTF-16 units.
size_t ByteOffsetOf(const CString& text, int units) {
    size_t at = 0;
    for (int counted = 0; at < text.size() && counted < units;) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        counted += length == 4 ? 2 : 1;
        at = std::min(text.size(), at + length);
    }
    return at;
}

} // namespace

void AddParamaterToken(CEdit* edit, BOOL wrap) {
    if (!edit)
        return;
    CString text;
    edit->GetWindowText(text);
    int start = 0, end = 0;
    edit->GetSel(start, end);
    size_t from = ByteOffsetOf(text, start), to = ByteOffsetOf(text, end);
    CString selection = to > from ? text.substr(from, to - from) : CString();
    edit->ReplaceSel(FormatParameterToken(NextParameterTokenNumber(text), selection, wrap).c_str(), FALSE);
}
