// A found item (see CParsedURL.h).
#include "rules/CParsedURL.h"

#include "platform/CArchive.h"
#include "rules/CActiveRule.h"
#include "rules/RuleText.h"
#include "rules/RuleTokens.h"

// Found items form a singly linked list through Next, each counted by UseCount and held by
// CParsedURLPtr references. The destructor lets go of the tail in a loop and stops at the first
// node someone else still holds. The position and text setters keep ParsedRect in step with
// StartPos and the UTF-16 length of URL. FullURL falls back to the trimmed URL when empty, and
// SetParsedTextSubString builds a UTF-16 substitute where each "<?C=" token becomes one unit.
IMPLEMENT_SERIAL(CParsedURL, CObject, 0)

namespace {

// Trims space, tab, CR, LF, VT and FF at both ends; all blanks gives empty. Example: "  ab \n" has
// first 2 and last 3, so substr(2, 2) is "ab".
CString Trimmed(const CString& text) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == CString::npos)
        return CString();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

CParsedURLPtr::CParsedURLPtr(CParsedURL* item) : m_item(item) {
    if (m_item)
        m_item->AddRef();
}

CParsedURLPtr::CParsedURLPtr(const CParsedURLPtr& other) : m_item(other.m_item) {
    if (m_item)
        m_item->AddRef();
}

// The by-value parameter has already taken its reference, so swapping and letting it die releases
// the old item; self-assignment and moves both work.
CParsedURLPtr& CParsedURLPtr::operator=(CParsedURLPtr other) noexcept {
    std::swap(m_item, other.m_item);
    return *this;
}

CParsedURLPtr::~CParsedURLPtr() {
    if (m_item)
        m_item->Release();
}

// The reference passes to the caller without a Release.
CParsedURL* CParsedURLPtr::Detach() {
    CParsedURL* item = m_item;
    m_item = nullptr;
    return item;
}

CParsedURL::CParsedURL(const CString& url) : URL(url) {}

CParsedURL::CParsedURL(const CParsedURL& other) : CObject() {
    CopySingle(other);
}

CParsedURL::~CParsedURL() {
    // Let go of the rest of the list one item at a time: a long list must not free itself by recursion.
    CParsedURL* next = Next.Detach();
    while (next) {
        // A shared node keeps its tail: only this list's reference is dropped.
        if (next->UseCount > 1) {
            next->Release();
            break;
        }
        CParsedURL* following = next->Next.Detach();
        delete next;
        next = following;
    }
}

void CParsedURL::Release() {
    if (--UseCount <= 0)
        delete this;
}

void CParsedURL::CopySingle(const CParsedURL& other) {
    StartPos = other.StartPos;
    URL = other.URL;
    FullURL = other.FullURL;
    FullURLParts = other.FullURLParts;
    ToolTip = other.ToolTip;
    State = other.State;
    m_pAttributeMap = other.m_pAttributeMap;
    ActionType = other.ActionType;
    SoundEvent = other.SoundEvent;
    MessageBoxEvent = other.MessageBoxEvent;
    Parameters = other.Parameters;
    // A copy never shares the source's tail.
    Next.reset();
    UpdateRect();
}

void CParsedURL::UpdateRect() {
    if (StartPos < 0)
        return;
    ParsedRect.left = StartPos;
    // Right is inclusive: StartPos 5 and a URL of 3 units span columns 5 to 7.
    ParsedRect.right = StartPos + qrt::rules::Utf16Length(URL) - 1;
    ParsedRect.top = 0;
    ParsedRect.bottom = 0;
}

void CParsedURL::SetURL(const CString& url) {
    URL = url;
    UpdateRect();
}

void CParsedURL::SetFullURL(const CString& url, BOOL trim) {
    FullURL = trim ? Trimmed(url) : url;
    FullURLParts.clear();
    UpdateRect();
}

void CParsedURL::SetFullURL(const FilledText& parts) {
    SetFullURL(JoinedText(parts), FALSE);
    // Set after the call, which has just cleared the parts.
    FullURLParts = parts;
}

CString CParsedURL::GetFullURL(BOOL keepEmpty) {
    // The fallback is stored, so later calls return it; its one part is flagged true.
    if (!keepEmpty && FullURL.empty()) {
        SetFullURL(URL, TRUE);
        FullURLParts = {FilledTextPart{FullURL, true}};
    }
    return FullURL;
}

FilledText CParsedURL::GetFullURLParts() {
    GetFullURL(FALSE);
    // Without parts, the whole text is one part flagged false.
    return FullURLParts.empty() ? FilledText{FilledTextPart{FullURL, false}} : FullURLParts;
}

void CParsedURL::SetStartPos(int column) {
    StartPos = column;
    UpdateRect();
}

void CParsedURL::SetToolTip(const CActiveRule* rule, int source) {
    switch (source) {
    case 1:
        ToolTip = GetFullURL(FALSE);
        break;
    case 2:
        ToolTip = rule ? rule->Comment : CString();
        break;
    default:
        ToolTip.clear();
        break;
    }
}

void CParsedURL::SetParsedTextSubString(const CString& text) {
    ParsedTextSubString = text;
    m_strSubstitute.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest(text.data() + i, text.size() - i);
        if (rest.starts_with("<?C=")) {
            const int end = FindTokenMatchingEnd(rest, FALSE);
            if (end > 0) {
                // The code is read as atoi reads it: leading digits, 0 without any.
                unsigned long code = 0;
                for (char c : rest.substr(4, static_cast<std::size_t>(end) - 4)) {
                    if (c < '0' || c > '9')
                        break;
                    // Clamped so long digit runs cannot overflow, then cut to 16 bits: 65601 gives
                    // unit 65601 & 0xFFFF = 65.
                    code = std::min<unsigned long>(code * 10 + static_cast<unsigned long>(c - '0'),
                                                   0xFFFFFFFFul);
                }
                m_strSubstitute.push_back(static_cast<char16_t>(code & 0xFFFF));
                i += static_cast<std::size_t>(end) + 1;
                continue;
            }
        }
        // One character: its UTF-8 bytes become its one or two UTF-16 units.
        const auto lead = static_cast<unsigned char>(text[i]);
        // Continuation or invalid lead bytes count as one byte, so the loop always advances.
        std::size_t bytes = lead < 0x80             ? 1
                            : (lead & 0xE0) == 0xC0 ? 2
                            : (lead & 0xF0) == 0xE0 ? 3
                            : (lead & 0xF8) == 0xF0 ? 4
                                                    : 1;
        // A sequence cut off at the end takes only the bytes left.
        bytes = std::min(bytes, text.size() - i);
        m_strSubstitute += qrt::rules::Utf8ToUtf16(std::string_view(text.data() + i, bytes));
        i += bytes;
    }
}
