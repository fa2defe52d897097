// The keyboard-selection dialog of File New: every terminal keyboard of every installed terminal type,
// as the registry lists them; returns the chosen keyboard, its layout library and the emulation library.
#pragma once

#include <memory>
#include <vector>

#include "utils/CHelpDialog.h"

class CKeyboardInfo : public CObject {
public:
    CKeyboardInfo(CString keyboardType, CString terminalLibrary, CString keyboardLibrary)
        : m_strKeyboardType(std::move(keyboardType)), m_strTerminalLibrary(std::move(terminalLibrary)),
          m_strKeyboardLibrary(std::move(keyboardLibrary)) {}
    CString m_strKeyboardType;
    CString m_strTerminalLibrary;
    CString m_strKeyboardLibrary;
};

class CKeyboardSelection : public CHelpDialog {
public:
    CKeyboardSelection();
    ~CKeyboardSelection() override;

    CString GetKeyboardLibrary() const { return m_strKeyboardLibrary; }
    CString GetTerminalLibrary() const { return m_strTerminalLibrary; }
    CString GetKeyboardType() const { return m_strKeyboardType; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void FillKeyboardList();
    afx_msg void OnDoubleClick() { OnOK(); }

    CString m_strKeyboardLibrary;
    CString m_strTerminalLibrary;
    CString m_strKeyboardType;
    std::vector<std::unique_ptr<CKeyboardInfo>> m_entries; // the list's item data

    DECLARE_MESSAGE_MAP()
};
