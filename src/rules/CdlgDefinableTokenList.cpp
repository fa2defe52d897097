// The definable token list (see CdlgDefinableTokenList.h).
#include "rules/CdlgDefinableTokenList.h"

#include <algorithm>

#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"
#include "rules/CdlgDefinableToken.h"
#include "rules/RulesResources.h"

BEGIN_MESSAGE_MAP(CdlgDefinableTokenList, CHelpDialog)
ON_BN_CLICKED(IDC_TOKEN_DEFINE, OnDefine)
ON_LBN_DBLCLK(IDC_TOKEN_LIST, OnDefine)
ON_BN_CLICKED(IDC_TOKEN_UNDEFINE, OnUndefine)
END_MESSAGE_MAP()

CdlgDefinableTokenList::CdlgDefinableTokenList(CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD_DEFINABLE_TOKENS), parent) {}

CdlgDefinableTokenList::~CdlgDefinableTokenList() = default;

INT_PTR CdlgDefinableTokenList::DoModal(std::unique_ptr<CDefinableToken>* tokens, int count,
                                        BOOL systemWide) {
    m_tokens = tokens;
    m_strPrefix = systemWide ? "DS" : "DL";
    m_working.clear();
    for (int i = 0; i < count; ++i)
        m_working.push_back(tokens[i] ? std::make_unique<CDefinableToken>(*tokens[i]) : nullptr);
    return CHelpDialog::DoModal();
}

BOOL CdlgDefinableTokenList::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    FillList();
    return TRUE;
}

void CdlgDefinableTokenList::FillList() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TOKEN_LIST));
    list->ResetContent();
    // Each column as wide as a measuring text, in dialog units, and a little more.
    RECT units{0, 0, 4, 8};
    MapDialogRect(&units);
    const int baseWidth = std::max<int>(1, units.right);
    CClientDC dc(list);
    int stops[2];
    int column = 0;
    for (LPCSTR measure : {"DL99   ", "Presumed Title Length of Token"})
        stops[column++] = static_cast<int>(dc.GetTextExtent(measure).cx) * 4 / baseWidth + 10;
    list->SetTabStops(2, stops);

    const CString undefined = LoadResourceString(nullptr, IDS_TOKEN_UNDEFINED);
    // The list scrolls sideways as far as its widest line, its columns starting at the tab stops.
    int widest = 0;
    const auto measure = [&](const CString& line) {
        int x = 0;
        std::size_t start = 0;
        for (int tab = 0;; ++tab) {
            const std::size_t end = line.find('\t', start);
            const CString piece = line.substr(start, end == CString::npos ? CString::npos : end - start);
            const int right = x + static_cast<int>(dc.GetTextExtent(piece.c_str()).cx);
            if (end == CString::npos || tab >= 2) {
                widest = std::max(widest, right);
                return;
            }
            x = std::max(right, stops[tab] * baseWidth / 4);
            start = end + 1;
        }
    };
    for (std::size_t i = 0; i < m_working.size(); ++i) {
        CString line = m_strPrefix + std::to_string(i + 1) + "\t";
        if (const CDefinableToken* token = m_working[i].get()) {
            CString codes;
            token->GetUnicodeCharacters(codes);
            CString characters = token->GetTypableCharacters();
            if (!characters.empty() && !codes.empty())
                characters += ", ";
            line += token->GetTitle() + "\t" + characters + codes;
        } else {
            line += undefined;
        }
        list->AddString(line.c_str());
        measure(line);
    }
    list->SetHorizontalExtent(widest);
    list->SetCurSel(m_nLastPosition);
}

void CdlgDefinableTokenList::OnDefine() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TOKEN_LIST));
    const int position = list->GetCurSel();
    if (position < 0 || position >= static_cast<int>(m_working.size()))
        return;
    m_nLastPosition = position;
    std::unique_ptr<CDefinableToken>& slot = m_working[static_cast<std::size_t>(position)];
    CdlgDefinableToken dialog(this);
    if (slot) {
        dialog.m_strTitle = slot->GetTitle();
        dialog.m_strCharacters = slot->GetTypableCharacters();
        dialog.m_bCaseSensitive = slot->GetCaseSensitive();
        slot->GetUnicodeCharacters(dialog.m_strUnicode);
    }
    if (dialog.DoModal(m_strPrefix + std::to_string(position + 1)) != IDOK)
        return;
    if (dialog.m_strCharacters.empty() && dialog.m_strUnicode.empty()) {
        slot.reset();
    } else {
        if (!slot)
            slot = std::make_unique<CDefinableToken>();
        slot->SetTitle(dialog.m_strTitle);
        slot->SetTypableCharacters(dialog.m_strCharacters);
        slot->SetCaseSensitive(dialog.m_bCaseSensitive);
        slot->SetUnicodeCharacters(dialog.m_strUnicode);
    }
    FillList();
}

void CdlgDefinableTokenList::OnUndefine() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TOKEN_LIST));
    const int position = list->GetCurSel();
    if (position < 0 || position >= static_cast<int>(m_working.size()) ||
        !m_working[static_cast<std::size_t>(position)])
        return;
    if (AfxMessageBox(IDS_TOKEN_UNDEFINE_QUESTION, MB_YESNO) != IDYES)
        return;
    m_working[static_cast<std::size_t>(position)].reset();
    m_nLastPosition = position;
    FillList();
}

void CdlgDefinableTokenList::OnOK() {
    for (std::size_t i = 0; i < m_working.size(); ++i)
        m_tokens[i] = m_working[i] ? std::make_unique<CDefinableToken>(*m_working[i]) : nullptr;
    CHelpDialog::OnOK();
}
