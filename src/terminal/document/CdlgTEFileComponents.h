// The session's "Component Configuration Files" dialog: the six parts of a session (connection,
// emulation, key map, rules, popup menu, toolbar), each kept inside the session file or in a file of its
// own. The user loads a part from a file, writes it to one, or takes it back into the session file.
#pragma once

#include "utils/CdlgFileComponents.h"

class CZnltermDoc;

class CdlgTEFileComponents : public CdlgFileComponents {
public:
    enum : UINT { kConnection, kTerminalSettings, kKeyMap, kRules, kPopupMenu, kToolbar, kComponents };

    explicit CdlgTEFileComponents(CZnltermDoc& document, CWnd* parent = nullptr);

    // 1 when the part lives in the session file, else 0 (its picture in the tree).
    int IsEmbedded(UINT index) const;
    // The part's own file; empty for one in the session file.
    CString GetComponentFileName(UINT index) const;
    BOOL IsToolbarReloaded() const { return m_bToolbarReloaded; }

    void EnableOptions(UINT index) override;
    // The location field shows "Embedded" or the component's file; Embed is for an external one.
    void OnSelectComponent(UINT index);
    int GetImageIndex(UINT index) override { return IsEmbedded(index); }

protected:
    BOOL OnInitDialog() override;
    void OnOpenComponent() override;
    void OnSaveComponent() override;
    void OnSaveComponentAs() override;
    void OnEmbedComponent() override;

private:
    void FillComponentTree();
    // The file dialog's filter and extension of a part.
    void FileStrings(UINT index, CString& filter, CString& extension) const;
    // The file the user picks for the part in the open or save dialog; false when there is no part or
    // the user cancelled.
    bool ChooseFile(UINT index, BOOL open, CString& path);
    // Writes the part to the file; with rename it then lives there. FALSE when the file could not be
    // written: the part stays where it was and the person is told why.
    BOOL WriteComponent(UINT index, const CString& path, BOOL rename);

    CZnltermDoc& m_document;
    str_Component m_table[kComponents];
    BOOL m_bHasSelection = FALSE;
    BOOL m_bToolbarReloaded = FALSE;
};
