// The character-set pages of the Terminal Settings sheet, one per emulation family: the DEC page
// (multinational mode with a supplemental set, or national mode whose replacement set follows the
// keyboard layout), the SCO page (the default code page) and the Wyse 60 page (national replacement
// characters on or off). Each edits the sheet's scratch terminal data when it stops being the active
// page; the layout labels follow a change of keyboard layout within 250 ms.
#pragma once

#include "utils/CHelpDialog.h"

class CTeData;
class CZnltermDoc;

namespace qrt::term::options {

// The national replacement set of a keyboard layout (eight hexadecimal digits, any case).
struct NationalSet {
    const char* decLabel;
    const char* decDesignator;
    const char* wyseLabel;
};
NationalSet NationalSetForLayout(const CString& layout);

class CDECCharSetMode : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CDECCharSetMode)
public:
    static constexpr UINT_PTR kTimerId = 3;
    CDECCharSetMode();
    void SetData(CTeData* data, CZnltermDoc* document) {
        m_pData = data;
        m_pDocument = document;
    }
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    afx_msg void OnMode(UINT id);
    afx_msg void OnShowAll();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    void UpdateNationalLabel();
    void UpdateEnabling();

    CTeData* m_pData = nullptr;
    CZnltermDoc* m_pDocument = nullptr;
    int m_bShowAll = 0;
    CString m_strLastLayout;
};

class CSCOCharSet : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CSCOCharSet)
public:
    CSCOCharSet();
    void SetData(CTeData* data) { m_pData = data; }
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    // The two long code-page names the list shows in short, and back.
    static CString ShortName(const CString& name);
    static CString LongName(const CString& name);

private:
    CTeData* m_pData = nullptr;
};

class CWyse60CharSet : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CWyse60CharSet)
public:
    static constexpr UINT_PTR kTimerId = 4;
    CWyse60CharSet();
    void SetData(CTeData* data) { m_pData = data; }
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

protected:
    afx_msg void OnNational();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateLabel();
    CTeData* m_pData = nullptr;
    CString m_strLastLayout;
};

} // namespace qrt::term::options
