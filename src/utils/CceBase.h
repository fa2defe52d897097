// Entries of the terminal's user-configurable popup menus and toolbars: a built-in command, a
// separator, an action that opens a URL, a script to play or a sequence to send. The menu and toolbar
// records keep ordered lists of them and store them in popup-menu (".zzp"), toolbar (".zzb") and
// session files; the archive layout of every entry class, old forms included, is fixed here.
#pragma once

#include <memory>

#include "platform/CObject.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Icons.h"
#include "utils/CEmbeddedImageList.h"

class CceBase : public CObject {
    DECLARE_SERIAL(CceBase)
public:
    enum PictureType : int {
        pictureResource = 0, // from the resource module and id, a bitmap file or the embedded image
        pictureIcon = 1,     // SetIconID
        pictureBitmap = 2,   // SetBitmapID
        pictureToolbar = 3,  // CreateIconFromToolbar
    };
    static constexpr COLORREF kDefaultTransparency = 0x00030201;
    static constexpr LONG kUserMadeEntry = -1;

    CceBase();
    ~CceBase() override;
    CceBase(const CceBase&) = delete;
    CceBase& operator=(const CceBase&) = delete;

    // A new default entry of the same class, owned by the caller; null for the base.
    virtual CceBase* CreateInstance() const { return nullptr; }
    virtual CceBase* CreateCopy() const { return nullptr; }
    // Runs the class's settings dialog on the entry; nonzero when closed with OK.
    virtual BOOL ConfigureDialog() { return FALSE; }
    // Copies the stored fields of an entry of the same class (see the source for what is not copied).
    virtual void Copy(const CceBase& source);

    LPCSTR GetTitle() const { return m_strTitle.c_str(); }
    void SetTitle(LPCSTR title) { m_strTitle = title ? title : ""; }
    BOOL GetSpecialTitle() const { return m_bSpecialTitle; }
    void SetSpecialTitle(BOOL special) { m_bSpecialTitle = special; }
    PictureType GetPictureType() const { return m_PictureType; }
    UINT GetIconID() const { return m_nIconID; }
    void SetIconID(UINT id);
    UINT GetBitmapID() const { return m_nBitmapID; }
    void SetBitmapID(UINT id);
    // The icon CreateIconFromToolbar made, owned by the entry; null when there is none.
    HICON GetIconHandle() const { return m_hIcon.get(); }
    CBitmap* GetBitmap() { return &m_Bitmap; }
    COLORREF GetTransparency() const { return m_crTransparency; }
    BOOL IsConfigureable() const { return m_bConfigurable; }
    BOOL IsParent() const { return m_bParent; }
    void SetAsChild() { m_bParent = FALSE; }
    BOOL IsDisplayed() const { return m_bShowStatus; }
    void SetShowStatus(BOOL shown) { m_bShowStatus = shown; }
    LPCSTR GetResourceModuleName() const { return m_strResourceModule.c_str(); }
    void SetResourceModuleName(LPCSTR name) { m_strResourceModule = name ? name : ""; }
    // The icon's resource id in the resource module (for the built-in entries, see CceStaticMenu).
    UINT GetResourceID() const { return m_nResourceID; }
    void SetResourceID(UINT id) { m_nResourceID = id; }
    LPCSTR GetToolTipText() const { return m_strToolTip.c_str(); }
    void SetToolTipText(LPCSTR text) { m_strToolTip = text ? text : ""; }
    LPCSTR GetMessageLineText() const { return m_strMessageLine.c_str(); }
    void SetMessageLineText(LPCSTR text) { m_strMessageLine = text ? text : ""; }
    LPCSTR GetBMPDirectoryListName() const { return m_strBMPDirectory.c_str(); }
    void SetBMPDirectoryListName(LPCSTR name) { m_strBMPDirectory = name ? name : ""; }
    LPCSTR GetBMPFileName() const { return m_strBMPFile.c_str(); }
    void SetBMPFileName(LPCSTR name) { m_strBMPFile = name ? name : ""; }
    BOOL GetEmbedBMPImageStatus() const { return m_bEmbedImage; }
    void SetEmbedBMPImageStatus(BOOL embed) { m_bEmbedImage = embed; }
    LONG GetFLWizID() const { return m_nFLWizID; }
    void SetFLWizID(LONG id) { m_nFLWizID = id; }
    BOOL GetEntryFlag() const { return m_bEntryFlag; }

    // The embedded pictures: the list is made on demand (16 x 15 pixels with a mask).
    void EmbeddedImageCreateList();
    CEmbeddedImageList* GetEmbeddedImageList() const { return m_pImageList.get(); }
    // Makes the list when there is none, else drops its first image; then appends the image.
    void EmbeddedImageSetSingle(const CEmbeddedImageList::Image& image);
    // The same with an icon, drawn at the list's image size (16 x 15 for a new list). FALSE, and the
    // entry unchanged, when the handle is no icon.
    BOOL EmbeddedImageSetSingle(HICON icon);
    // A new icon of the embedded image at index, owned by the caller; null without a list or such image.
    // The picture's own alpha is not carried over: the mask alone says what is transparent.
    HICON EmbeddedImageExtractIcon(int index) const;

    // Makes the entry's icon from image index of a toolbar bitmap resource of the resource chain (a strip
    // of 16-pixel-wide images; pixels of the transparency colour are left out) and sets picture type 3.
    // FALSE, and the entry unchanged, when the bitmap is missing or has no such image.
    BOOL CreateIconFromToolbar(UINT bitmapId, int index);

    // The base fields (all older forms are read); derived classes append their own.
    void Serialize(CArchive& ar) override;

protected:
    CString m_strTitle = "Undefined";
    BOOL m_bSpecialTitle = FALSE;
    PictureType m_PictureType = pictureResource;
    UINT m_nIconID = 0;
    UINT m_nBitmapID = 0;
    CBitmap m_Bitmap;
    UniqueIcon m_hIcon;
    COLORREF m_crTransparency = kDefaultTransparency;
    BOOL m_bEntryFlag = TRUE;
    BOOL m_bConfigurable = TRUE;
    BOOL m_bParent = TRUE;
    BOOL m_bShowStatus = TRUE;
    CString m_strResourceModule = "QRTICON.DLL";
    UINT m_nResourceID = 0;
    CString m_strToolTip;
    CString m_strMessageLine;
    CString m_strBMPDirectory;
    CString m_strBMPFile;
    BOOL m_bEmbedImage = FALSE;
    std::unique_ptr<CEmbeddedImageList> m_pImageList;
    LONG m_nFLWizID = kUserMadeEntry;
};

// Opens a URL or runs a program; the URL may hold "<P1>", replaced by the selected screen text.
class CceActionAs : public CceBase {
    DECLARE_SERIAL(CceActionAs)
public:
    CceActionAs();
    CceBase* CreateInstance() const override { return new CceActionAs; }
    void Copy(const CceBase& source) override;
    LPCSTR GetURL() const { return m_strURL.c_str(); }
    void SetURL(LPCSTR url) { m_strURL = url ? url : ""; }
    // Keeps the title read-only in the action dialog; neither stored nor copied.
    void DisallowTitle() { m_bTitleEditable = FALSE; }
    BOOL IsTitleEditable() const { return m_bTitleEditable; }
    // The "Action As" dialog (CdlgceEntries.h).
    BOOL ConfigureDialog() override;
    void Serialize(CArchive& ar) override;

private:
    CString m_strURL;
    BOOL m_bTitleEditable = TRUE;
};

class CceMenuSeparator : public CceBase {
    DECLARE_SERIAL(CceMenuSeparator)
public:
    CceMenuSeparator();
    CceBase* CreateInstance() const override { return new CceMenuSeparator; }
};

class CcePlayScript : public CceBase {
    DECLARE_SERIAL(CcePlayScript)
public:
    CcePlayScript();
    CceBase* CreateInstance() const override { return new CcePlayScript; }
    void Copy(const CceBase& source) override;
    LPCSTR GetScriptName() const { return m_strScriptName.c_str(); }
    void SetScriptName(LPCSTR name) { m_strScriptName = name ? name : ""; }
    // The "Play Script" dialog (CdlgceEntries.h).
    BOOL ConfigureDialog() override;
    void Serialize(CArchive& ar) override;

private:
    CString m_strScriptName;
};

// The bytes to send, with the tokens "<P1>"... and "<KEY(%s)>"/"<PCKEY(%s)>" that the terminal expands.
class CceSendSequence : public CceBase {
    DECLARE_SERIAL(CceSendSequence)
public:
    CceSendSequence();
    CceBase* CreateInstance() const override { return new CceSendSequence; }
    void Copy(const CceBase& source) override;
    LPCSTR GetSequence() const { return m_strSequence.c_str(); }
    void SetSequence(LPCSTR sequence) { m_strSequence = sequence ? sequence : ""; }
    // The bytes as they are, a NUL among them included.
    const CString& GetSequenceBytes() const { return m_strSequence; }
    void SetSequence(const CString& sequence) { m_strSequence = sequence; }
    // The "Send Sequence" dialog (CdlgceEntries.h).
    BOOL ConfigureDialog() override;
    void Serialize(CArchive& ar) override;

private:
    CString m_strSequence;
};

// A built-in command of the terminal's menu, which the user may only show or hide.
class CceStaticMenu : public CceBase {
    DECLARE_SERIAL(CceStaticMenu)
public:
    CceStaticMenu();
    CceBase* CreateInstance() const override { return new CceStaticMenu; }
    void Copy(const CceBase& source) override;
    // The menu command (hides the icon id of the base; 0 for a separator).
    UINT GetResourceID() const { return m_nCommandID; }
    void SetResourceID(UINT id) { m_nCommandID = id; }
    void Serialize(CArchive& ar) override;

private:
    UINT m_nCommandID = 0;
};
