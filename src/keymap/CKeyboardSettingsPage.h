// The "Keyboard" page of the terminal's options sheet, supplied by the key-map library: it chooses the
// session's keyboard type among those its terminal type supports (loading that type's default map),
// sets whether the terminal gets Alt key combinations, and hands the whole map to the keyboard mapping
// program. It edits the sheet's working copy of the session's key map; CKeyMapInfo::BeginConfig adds it
// and EndConfig takes the result back.
//
// While the keyboard mapping program runs the sheet is disabled; when the program ends, the page reads
// the hand-off file back on the user-interface thread, enables the sheet again and passes the
// registered message "WM_KEYMAPTHREAD" on to it.
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CKeyMapInfo;

class CKeyboardSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CKeyboardSettingsPage)
public:
    CKeyboardSettingsPage(CKeyMapInfo* workingCopy, CString* terminalTypeName,
                          const CString& keyboardTypeName);
    ~CKeyboardSettingsPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    afx_msg void OnConfigure();
    afx_msg void OnKeyboardTypeChanged();
    afx_msg void OnAltKeyClicked();
    afx_msg LRESULT OnKeyMapThread(WPARAM wParam, LPARAM lParam);

    CKeyMapInfo* GetWorkingCopy() const { return m_pKeyMap; }
    BOOL IsConfigured() const { return m_bConfigured; }
    // The keyboard types offered, in pairs of (type name, display name).
    const CStringArray& GetKeyboardTypes() const { return m_keyboardTypes; }

private:
    void UpdateControls();

    CButton m_configureButton;
    CComboBox m_keyboardTypeBox;
    CKeyMapInfo* m_pKeyMap;
    int m_bConfigured = 0;
    CStringArray m_keyboardTypes;
    CString* m_pTerminalTypeName;
    CString m_strKeyboardTypeName;
    int m_nSelected = 0;
    int m_bConfigureAllowed = 0;

    DECLARE_MESSAGE_MAP()
};

// The registered message that tells the sheet the keyboard mapping program has ended.
extern const UINT WM_KEYMAPTHREAD;
