// One key map being edited in the keyboard mapping program: its entries, the three plug-ins that
// describe the keyboards (terminal keyboard layout, terminal emulation, PC keyboard layout) with their
// pictures, hot spots and default map, and the entry being edited. Files are read through the key-map
// library (CKeyMapInfo), which also refuses files that refer to themselves, and written in the same
// field order.
//
// Usage rules: one document per program; the editing operations (CKeyMapDocEditing.cpp) keep the map
// bar's item list equal to m_pCurrentItems; used on the user-interface thread only.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Module.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/GdiObjects.h"
#include "utils/CHotSpot.h"
#include "utils/CMapData.h"
#include "utils/CMapItem.h"

class CMapBar;
class CRemoteSequence;

class CKeyMapDoc : public CDocument {
    DECLARE_DYNCREATE(CKeyMapDoc)
public:
    CKeyMapDoc();
    ~CKeyMapDoc() override;

    // ---- Framework ----
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnSaveDocument(LPCSTR path) override;
    BOOL SaveModified() override;
    void OnCloseDocument() override;
    // The program ends with nobody left to ask (a stop from outside with a box up, the display gone): a
    // hand-off's changed key map goes into its file, for the waiting terminal, unless the terminal has
    // gone and taken its file with it; another key map's (and such a hand-off's) unsaved changes are kept
    // as a copy "NAME (1).zzk" in the documents folder, never over a file, standard error saying where.
    // The user's own file stays as it was. Either way the changes are kept once.
    void KeepChangesAtStop();
    void DeleteContents() override;
    void Serialize(CArchive& ar) override;

    // ---- Key texts ----
    CString GetPCKeyText(DWORD scanCode, BOOL forList) const;
    CString GetTermKeyText(DWORD keyCode) const;
    static CString SelectKeyLegend(const CString& text);
    CString GetTermKeySequence(DWORD keyCode) const;
    BOOL IsPCKeypadKey(DWORD scanCode) const;
    BOOL IsTermKeypadKey(DWORD scanCode) const;
    BOOL IsTermPCStyle() const;
    CString GetTermModifierText() const;
    // The scan code whose legend names a modifier (Ctrl, Alt, Shift) on the PC picture.
    DWORD ModifierScanCode(DWORD keyCode) const;

    // ---- Entry editing ----
    CHotSpot* PressPCKey(CHotSpot* key);
    CHotSpot* HitTestPCKey(POINT point, int mode);
    CHotSpot* ProcessKeyDown(DWORD scanCode, DWORD keyCode);
    // The release of a real key: a modifier it held on the PC picture lets go, at once outside mapping
    // and at the next key press while an entry is being mapped (the entry keeps it). TRUE when released.
    BOOL ProcessKeyUp(DWORD scanCode);
    // Lets go of the modifiers held by real keys that are no longer down; the bits of those released.
    unsigned ReleaseLiftedModifiers();
    // Lets go of the modifiers held by real keys that are still down: they make a command of the frame
    // (the Ctrl of Ctrl+P), not keys of the picture. An entry being mapped keeps them. The bits released.
    unsigned ReleaseCommandModifiers();
    // Whether a real key still down holds the PC picture's modifier: it stays held, sticky keys or not.
    BOOL HeldByKey(DWORD keyCode) const;
    CHotSpot* PressTermKey(POINT point, BOOL hitTestOnly);
    void AcceptMapping();
    BOOL CancelMapping();
    BOOL LoadMappingForKeys();
    CMapData* FindMatchingMap();
    void CollectPressedKeys(CMapData& map);
    std::unique_ptr<CMapData> BuildCurrentMap();
    void ClearCurrentItems();
    BOOL UpdateKeyText(BOOL clear);
    void SetMode(int mode);
    CHotSpot* FindTwinKey(const CHotSpot* key);
    void AddScriptItem(const CString& path);
    void AddApplicationItem(const CString& path);
    void AddSequenceItem(const CRemoteSequence& sequence);
    void RemoveItem(CMapItem* item);
    void DeleteMapping();
    void UseDefaultMapping();
    // Whether a default map equals the held keys.
    BOOL HasDefaultForHeldKeys();
    void ResetToDefaultMaps();
    void ToggleProcessTermAlt();
    void ToggleStickyKeys();

    // ---- State (read and set by the views, the bar and the frame) ----
    std::vector<std::unique_ptr<CMapData>> m_pDefaultMaps;
    SIZE m_sizePCPicture{1, 1};
    SIZE m_sizeTermPicture{1, 1};
    std::vector<std::unique_ptr<CMapData>> m_pMaps;
    std::vector<std::unique_ptr<CHotSpot>> m_pPCHotSpots;
    std::vector<std::unique_ptr<CHotSpot>> m_pTermHotSpots;
    std::vector<std::unique_ptr<CMapItem>> m_pCurrentItems;
    std::unordered_map<WORD, CHotSpot*> m_pScanCodeMap;
    CString m_strTerminalLibrary;
    CString m_strPCLibrary;
    CString m_strKeyboardType;
    HMODULE m_hKeyboardLibrary = nullptr;
    BOOL m_bProcessTermAlt = FALSE;
    HMODULE m_hTerminalLibrary = nullptr;
    HMODULE m_hPCLibrary = nullptr;
    RECT m_rcPCLeds[3]{};
    RECT m_rcTermLeds[3]{};
    int m_nMode = 0;
    BOOL m_bPCShift = FALSE, m_bPCCtrl = FALSE, m_bPCAlt = FALSE;
    BOOL m_bTermShift = FALSE, m_bTermCtrl = FALSE, m_bTermAlt = FALSE;
    BOOL m_bEntryChanged = FALSE;
    BOOL m_bStickyKeys = TRUE;
    BOOL m_bNumLockPending = FALSE;
    BOOL m_bNumLockProgrammed = FALSE;
    BOOL m_bHasScript = FALSE;
    CMapData* m_pEditedMap = nullptr;
    HBITMAP m_hTermPicture = nullptr;
    HBITMAP m_hPCPicture = nullptr;
    BOOL m_bPCAltGr = FALSE;
    BOOL m_bTermAltGr = FALSE;
    CString m_strOpening; // the file being opened, while it is
    // Modifiers held on the PC picture by a real key (bits: Shift 1, Ctrl 2, Alt 4, AltGr 8): they count
    // only while the key is down, where a click on the picture's own modifier latches it.
    unsigned m_nKeyHeldModifiers = 0;

protected:
    afx_msg void OnFileClose();
    afx_msg void OnStickyKeys() { ToggleStickyKeys(); }
    afx_msg void OnUpdateStickyKeys(CCmdUI* ui);
    afx_msg void OnDefaultMaps() { ResetToDefaultMaps(); }
    afx_msg void OnUpdateListMappings(CCmdUI* ui);
    afx_msg void OnTerminalAlt() { ToggleProcessTermAlt(); }
    afx_msg void OnUpdateTerminalAlt(CCmdUI* ui);

private:
    // Lets go of the modifiers held by real keys, all of them or only those whose key is up.
    unsigned ReleaseKeyHeldModifiers(bool liftedOnly);
    static HMODULE LoadPlugIn(const CString& name);
    // Refuses the file being opened: the framework's open failure, the file and why.
    static void RefuseFile(LPCSTR path, const CString& why);
    // A failure to bind the keyboards: its message alone for a new key map, naming the file for one that
    // is being opened.
    void ReportBindFailure(UINT message) const;
    CString ChoosePCLibrary() const;
    BOOL BindPictures();
    // The "Hotspot" "IDR_HOTSPOT" resource of the PC library and of the terminal keyboard library.
    BOOL LoadPCHotSpots();
    BOOL LoadTermHotSpots();
    BOOL LoadHotSpots(HMODULE library, std::vector<std::unique_ptr<CHotSpot>>& spots, RECT* leds,
                      UINT missingMessage, bool pc);
    BOOL LoadDefaultMaps();
    void FitKeyRectangles(CMapData& map) const;
    // Writes the map back into the hand-off file: Gone when the terminal has removed the file as it
    // ended (nobody reads the map back), Failed after a message.
    enum class HandOff { Written, Gone, Failed };
    HandOff SaveHandOffFile();
    // Whether the terminal that handed the map over is gone: it removes its file as it ends.
    BOOL HandOffFileGone() const;
    void KeepCopyInDocuments();
    void LoadKeyboardLibrary();
    CMapBar* MapBar() const;
    void InsertCurrentItem(std::unique_ptr<CMapItem> item);
    void RepaintStatusBar() const;

    DECLARE_MESSAGE_MAP()
};
