// The settings dialogs of the user's own menu and toolbar entries that open a URL or run a program
// ("Action As") and that play a script ("Play Script"); the entries' ConfigureDialog runs them. Both
// write into the entry only on OK, and OK is possible only while every text the entry needs is there.
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CceActionAs;
class CcePlayScript;

class CdlgceActionAs : public CHelpDialog {
public:
    enum { IDD = 166, IDR_SCHEMES = 20137 };
    // The commands of the scheme menu behind the ">" button.
    enum : UINT {
        ID_SCHEME_HTTP = 20149,
        ID_SCHEME_FTP = 20150,
        ID_SCHEME_TELNET = 20151,
        ID_SCHEME_GOPHER = 20152,
        ID_SCHEME_FILE = 20153,
        ID_SCHEME_NEWS = 20154,
        ID_SCHEME_MAILTO = 20155,
        ID_SCHEME_PARAMETER = 20160,
        ID_SCHEME_BROWSE = 20198,
    };
    CdlgceActionAs(CceActionAs* entry, BOOL titleEditable);

    // What a command of the scheme menu does to the action field (the browse command excepted).
    void ApplySchemeCommand(UINT command);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTextChanged();
    afx_msg void OnSchemeMenu();

    CceActionAs* m_pEntry;
    BOOL m_bTitleEditable;
    CEdit m_editAction;

    DECLARE_MESSAGE_MAP()
};

class CdlgcePlayScript : public CHelpDialog {
public:
    enum { IDD = 22121 };
    explicit CdlgcePlayScript(CcePlayScript* entry);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTextChanged();
    afx_msg void OnBrowse();

    CcePlayScript* m_pEntry;
    CString m_strScriptName;

    DECLARE_MESSAGE_MAP()
};
