// The Attribute Mapping page of the appearance sheet: the colours and effects with which each screen
// attribute combination and each coded colour of the session is drawn. A list of the session's 80
// attribute maps stands above the shared character-effects controls, which edit the selected map on a
// working copy; only the sheet's OK hands the copy to the terminal data. Also the small reset dialog
// behind "&Default...".
#pragma once

#include <array>
#include <vector>

#include "platform/ui/CListCtrl.h"
#include "platform/ui/Fonts.h"
#include "rules/CPPCharacterEffects.h"
#include "utils/CHelpDialog.h"

class CTeData;

namespace qrt::term::appearance {

class CPPAttributeMapping : public CPPCharacterEffects {
public:
    static constexpr int kMappings = 80;

    CPPAttributeMapping();
    ~CPPAttributeMapping() override;

    // palette: the session view's, which gives the coded colours their meaning in the sample (none: the
    // sample draws them as plain values).
    void LoadMappings(CTeData* data, const CString& emulatorName, CPalette* palette = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDefault() override;

    // The list's text for map `index` with attribute key `code` under an emulator (upper case); empty when
    // the map is not listed for that emulator. `pass` gives out the pass (1 or 2) that lists it.
    static CString MappingLabel(int code, int index, const CString& emulator, int* pass = nullptr);

    std::array<CAttributeMap, kMappings>& Mappings() { return m_mappings; }
    const CString& SelectedLabel() const { return m_strSelectedLabel; }
    CListCtrl& MappingList() { return m_list; }

protected:
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnAdvanced();
    afx_msg void OnForegroundStyle();
    afx_msg void OnBackgroundStyle();
    afx_msg void OnForegroundSelect();
    afx_msg void OnBackgroundSelect();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    void SetSampleBase(const CAttributeMap& mapping);
    void AfterBaseEdit();
    int SelectedRow() const;

    std::array<CAttributeMap, kMappings> m_mappings;
    CString m_strEmulator;
    DWORD m_dwDefaultForeground = 0;
    DWORD m_dwDefaultBackground = 0;
    CString m_strSelectedLabel;
    // The shared appearance template with its controls moved down to make room for the list.
    std::vector<DialogItem> m_items;
    DialogTemplate m_template{};
    CListCtrl m_list;
    CFont m_sampleFont;
    std::array<HFONT, 4> m_sampleFonts{};
    BOOL m_bFilling = FALSE;
};

// "Attribute Mapping" reset dialog: DoModal gives 0 on Cancel, 1 to reset the shown map, 2 to reset all.
class CdlgDefaultAttribute : public CHelpDialog {
public:
    explicit CdlgDefaultAttribute(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    CString m_strSelectedLabel;
    int m_nChoice = 0;
};

} // namespace qrt::term::appearance
