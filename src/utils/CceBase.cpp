// Menu and toolbar entries and their stored forms.
#include "utils/CceBase.h"

#include <array>
#include <utility>

#include "platform/CArchive.h"
#include "platform/Resources.h"
#include "platform/ui/CImageList.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

// Each of the six entry classes is registered with schema 0. The base archive layout is versioned
// by the marker and version word that Serialize writes, not by this schema.
IMPLEMENT_SERIAL(CceBase, CObject, 0)
IMPLEMENT_SERIAL(CceActionAs, CceBase, 0)
IMPLEMENT_SERIAL(CceMenuSeparator, CceBase, 0)
IMPLEMENT_SERIAL(CcePlayScript, CceBase, 0)
IMPLEMENT_SERIAL(CceSendSequence, CceBase, 0)
IMPLEMENT_SERIAL(CceStaticMenu, CceBase, 0)

namespace {

// Stored in front of the fields since the first version that had a version number.
constexpr const char* kVersionMarker = "CceBaseUseFileVersion";
// This equals kVersionWizard, so every entry stored now carries all the versioned fields and is
// never renumbered on loading.
constexpr DWORD kFileVersion = 60000;
// Versions that added fields, and the one that renumbered the icon library's icons.
constexpr DWORD kVersionShowStatus = 1;
constexpr DWORD kVersionResource = 2;
constexpr DWORD kVersionBitmapFile = 42010;
constexpr DWORD kVersionIconsMoved = 42020;
constexpr DWORD kVersionWizard = 60000;
constexpr DWORD kStaticMenuVersion = 1;

// Icons of the icon library that moved; each stored id is renumbered once.
constexpr std::array<std::pair<UINT, UINT>, 5> kMovedIcons{{
    {2690, 2681},
    {2700, 2730},
    {2710, 2731},
    {2720, 2732},
    {2730, 2733},
}};

constexpr UINT IDS_ACTION_AS = 20124;
constexpr UINT IDS_SEPARATOR = 20127;
constexpr UINT IDS_PLAY_SCRIPT = 20153;
constexpr UINT IDS_SEND_SEQUENCE = 22288;

// Titles are loaded from the shared resource library, not the running module.
CString SharedString(UINT id) {
    return LoadResourceString(GetResourceLibrary(), id);
}

// Toolbar bitmaps hold their images side by side, each 16 pixels wide.
constexpr int kToolbarImageWidth = 16;

// The icon drawn at cx x cy as an embedded image: its colour, black where its mask leaves it out.
bool ImageOfIcon(HICON icon, int cx, int cy, CEmbeddedImageList::Image& image) {
    // The 32-bit colour bitmap and the 1-bit mask bitmap are each selected into the same memory DC
    // in turn. Both are drawn at cx by cy, so index y * cx + x addresses the same pixel in both
    // vectors.
    CDC dc;
    CBitmap colour;
    CBitmap mask;
    if (!dc.CreateCompatibleDC(nullptr) || !colour.CreateBitmap(cx, cy, 1, 32, nullptr) ||
        !mask.CreateBitmap(cx, cy, 1, 1, nullptr))
        return false;
    // The previous bitmap is kept so it can be selected back before the local bitmaps are
    // destroyed, since GDI will not delete a bitmap that is still selected into a DC.
    CBitmap* old = dc.SelectObject(&colour);
    bool drawn = DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_IMAGE);
    const auto count = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    // Both vectors are sized and zeroed first, so a failed draw leaves a fully black, fully opaque
    // image of the right size and the function returns false.
    image.pixels.assign(count, 0);
    image.mask.assign(count, 0);
    for (int y = 0; drawn && y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            // GetPixel gives red in the low byte. It is repacked with blue low and red at bits 16
            // to 23, plus a full alpha byte. For example, pure red becomes 0xFFFF0000.
            COLORREF pixel = dc.GetPixel(x, y);
            image.pixels[static_cast<std::size_t>(y * cx + x)] =
                0xFF000000u | (GetRValue(pixel) << 16) | (GetGValue(pixel) << 8) | GetBValue(pixel);
        }
    dc.SelectObject(&mask);
    // The mask is drawn only when the colour draw succeeded. A mask entry is true where the drawn
    // mask pixel is white.
    drawn = drawn && DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_MASK);
    for (int y = 0; drawn && y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            image.mask[static_cast<std::size_t>(y * cx + x)] = dc.GetPixel(x, y) == RGB(255, 255, 255);
    dc.SelectObject(old);
    return drawn;
}

CString DefaultBitmapDirectory() {
    CString folder;
    GetInstallationDirectory(&folder);
    return folder + "Toolbar";
}

} // namespace

// ---- CceBase ----

CceBase::CceBase() : m_strBMPDirectory(DefaultBitmapDirectory()) {}

CceBase::~CceBase() = default;

// The picture type follows whichever setter ran last.
void CceBase::SetIconID(UINT id) {
    m_nIconID = id;
    m_PictureType = pictureIcon;
}

void CceBase::SetBitmapID(UINT id) {
    m_nBitmapID = id;
    m_PictureType = pictureBitmap;
}

// The embedded list is touched only when the source has one. If the source list is empty, this
// entry just gets a list of its own. Otherwise this entry's first image is replaced by the
// source's first image.
void CceBase::Copy(const CceBase& source) {
    // The bitmap id, transparency, bitmap and icon handle stay this entry's own.
    m_strTitle = source.m_strTitle;
    m_nIconID = source.m_nIconID;
    m_PictureType = source.m_PictureType;
    m_bEntryFlag = source.m_bEntryFlag;
    m_bConfigurable = source.m_bConfigurable;
    m_bSpecialTitle = source.m_bSpecialTitle;
    m_bParent = source.m_bParent;
    m_bShowStatus = source.m_bShowStatus;
    m_strResourceModule = source.m_strResourceModule;
    m_nResourceID = source.m_nResourceID;
    m_strToolTip = source.m_strToolTip;
    m_strMessageLine = source.m_strMessageLine;
    m_strBMPDirectory = source.m_strBMPDirectory;
    m_strBMPFile = source.m_strBMPFile;
    m_bEmbedImage = source.m_bEmbedImage;
    if (source.m_pImageList) {
        if (const CEmbeddedImageList::Image* first = source.m_pImageList->GetImage(0))
            EmbeddedImageSetSingle(*first);
        else
            EmbeddedImageCreateList();
    }
    m_nFLWizID = source.m_nFLWizID;
}

void CceBase::EmbeddedImageCreateList() {
    if (!m_pImageList)
        m_pImageList = std::make_unique<CEmbeddedImageList>();
}

// An existing list loses only its image 0 and gets the new image appended, so a one-image list
// ends up holding exactly that image.
void CceBase::EmbeddedImageSetSingle(const CEmbeddedImageList::Image& image) {
    if (!m_pImageList)
        EmbeddedImageCreateList();
    else
        m_pImageList->Remove(0);
    m_pImageList->Add(image);
}

// A stack-built default list supplies the image size when the entry has none yet. The entry's own
// list is made only after the icon has been drawn.
BOOL CceBase::EmbeddedImageSetSingle(HICON icon) {
    const CEmbeddedImageList defaults;
    const CEmbeddedImageList& list = m_pImageList ? *m_pImageList : defaults;
    CEmbeddedImageList::Image image;
    if (!ImageOfIcon(icon, list.GetImageWidth(), list.GetImageHeight(), image))
        return FALSE;
    EmbeddedImageSetSingle(image);
    return TRUE;
}

HICON CceBase::EmbeddedImageExtractIcon(int index) const {
    const CEmbeddedImageList::Image* image = m_pImageList ? m_pImageList->GetImage(index) : nullptr;
    if (!image)
        return nullptr;
    const int cx = m_pImageList->GetImageWidth();
    const int cy = m_pImageList->GetImageHeight();
    // Monochrome bitmap rows are padded to 16 bits.
    const int maskStride = (cx + 15) / 16 * 2;
    std::vector<BYTE> maskBits(static_cast<std::size_t>(maskStride) * static_cast<std::size_t>(cy), 0);
    // An empty mask leaves every bit clear, so the icon is fully opaque. Otherwise pixel x sets
    // bit 0x80 >> (x % 8) of byte x / 8, most significant bit first.
    for (int y = 0; y < cy && !image->mask.empty(); ++y)
        for (int x = 0; x < cx; ++x)
            if (image->mask[static_cast<std::size_t>(y * cx + x)])
                maskBits[static_cast<std::size_t>(y * maskStride + x / 8)] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
    CBitmap colour;
    CBitmap mask;
    if (!colour.CreateBitmap(cx, cy, 1, 32, image->pixels.data()) ||
        !mask.CreateBitmap(cx, cy, 1, 1, maskBits.data()))
        return nullptr;
    ICONINFO info;
    info.hbmColor = colour;
    info.hbmMask = mask;
    return CreateIconIndirect(&info);
}

BOOL CceBase::CreateIconFromToolbar(UINT bitmapId, int index) {
    CImageList strip;
    // The strip is cut into 16-pixel-wide images with a grow count of 1. Pixels of the entry's
    // transparency colour are masked out.
    if (!strip.Create(bitmapId, kToolbarImageWidth, 1, m_crTransparency))
        return FALSE;
    UniqueIcon icon(strip.ExtractIcon(index));
    if (!icon)
        return FALSE;
    // The entry's icon and picture type change only after extraction succeeded, so a failure
    // leaves the previous icon in place.
    m_hIcon = std::move(icon);
    m_PictureType = pictureToolbar;
    return TRUE;
}

void CceBase::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Storing always writes the newest layout: the marker, then kFileVersion, then every field
        // in the order the loading branch reads them back.
        ar << CString(kVersionMarker) << kFileVersion << m_strTitle << m_bEntryFlag << m_bConfigurable
           << static_cast<int>(m_PictureType) << m_nIconID << m_nBitmapID << m_crTransparency
           << m_bSpecialTitle << m_bParent << m_bShowStatus << m_strResourceModule << m_nResourceID
           << m_strToolTip << m_strMessageLine << m_strBMPDirectory << m_strBMPFile << m_bEmbedImage;
        // Storing writes a list even when the entry has none, by making an empty one. This is
        // because a reader that sees the embed flag always reads a list next.
        if (m_bEmbedImage) {
            EmbeddedImageCreateList();
            m_pImageList->Write(ar);
        }
        ar << m_nFLWizID;
        return;
    }

    CString first;
    DWORD version = 0;
    ar >> first;
    // Without the marker, the first string is the title of the oldest layout and version stays 0.
    // With the marker but version 0, no title is read and the default stays.
    if (first == kVersionMarker) {
        ar >> version;
        if (version != 0)
            ar >> m_strTitle;
    } else {
        m_strTitle = first;
    }
    int pictureType = 0;
    ar >> m_bEntryFlag >> m_bConfigurable >> pictureType >> m_nIconID >> m_nBitmapID >> m_crTransparency >>
        m_bSpecialTitle;
    m_PictureType = static_cast<PictureType>(pictureType);
    // Each block is read only for versions that had it. For example, version 42010 reads the
    // show-status, resource and bitmap-file blocks but not the wizard id.
    if (version >= kVersionShowStatus)
        ar >> m_bParent >> m_bShowStatus;
    if (version >= kVersionResource)
        ar >> m_strResourceModule >> m_nResourceID >> m_strToolTip >> m_strMessageLine;
    if (version >= kVersionBitmapFile) {
        ar >> m_strBMPDirectory >> m_strBMPFile >> m_bEmbedImage;
        if (m_bEmbedImage) {
            EmbeddedImageCreateList();
            // Existing images are cleared so the read images replace them instead of being
            // appended after them.
            m_pImageList->RemoveAll();
            m_pImageList->Read(ar);
        }
    }
    // The loop stops at the first match, so each id is renumbered at most once. For example, 2700
    // becomes 2730 and is not moved on to 2733.
    if (version < kVersionIconsMoved) {
        for (const auto& [from, to] : kMovedIcons) {
            if (m_nResourceID == from) {
                m_nResourceID = to;
                break;
            }
        }
    }
    if (version >= kVersionWizard)
        ar >> m_nFLWizID;
}

// ---- the entry classes ----

CceActionAs::CceActionAs() {
    m_strTitle = SharedString(IDS_ACTION_AS);
}

void CceActionAs::Copy(const CceBase& source) {
    // Only when the source is the same class is the extra field copied. A source of another class
    // passes on just the base fields.
    CceBase::Copy(source);
    if (auto* action = dynamic_cast<const CceActionAs*>(&source))
        m_strURL = action->m_strURL;
}

void CceActionAs::Serialize(CArchive& ar) {
    // The base fields come first. Storing and loading must keep this order, since the extra field
    // follows them in the archive.
    CceBase::Serialize(ar);
    if (ar.IsStoring())
        ar << m_strURL;
    else
        ar >> m_strURL;
}

CceMenuSeparator::CceMenuSeparator() {
    m_strTitle = SharedString(IDS_SEPARATOR);
    // A separator is not an entry, cannot be configured and shows its title specially.
    m_bEntryFlag = FALSE;
    m_bConfigurable = FALSE;
    m_bSpecialTitle = TRUE;
}

CcePlayScript::CcePlayScript() {
    m_strTitle = SharedString(IDS_PLAY_SCRIPT);
}

void CcePlayScript::Copy(const CceBase& source) {
    CceBase::Copy(source);
    if (auto* script = dynamic_cast<const CcePlayScript*>(&source))
        m_strScriptName = script->m_strScriptName;
}

void CcePlayScript::Serialize(CArchive& ar) {
    CceBase::Serialize(ar);
    if (ar.IsStoring())
        ar << m_strScriptName;
    else
        ar >> m_strScriptName;
}

CceSendSequence::CceSendSequence() {
    m_strTitle = SharedString(IDS_SEND_SEQUENCE);
}

void CceSendSequence::Copy(const CceBase& source) {
    CceBase::Copy(source);
    if (auto* send = dynamic_cast<const CceSendSequence*>(&source))
        m_strSequence = send->m_strSequence;
}

void CceSendSequence::Serialize(CArchive& ar) {
    CceBase::Serialize(ar);
    if (ar.IsStoring())
        ar << m_strSequence;
    else
        ar >> m_strSequence;
}

CceStaticMenu::CceStaticMenu() {
    m_strTitle = SharedString(IDS_ACTION_AS);
    m_bConfigurable = FALSE;
}

void CceStaticMenu::Copy(const CceBase& source) {
    CceBase::Copy(source);
    if (auto* menu = dynamic_cast<const CceStaticMenu*>(&source))
        m_nCommandID = menu->m_nCommandID;
}

void CceStaticMenu::Serialize(CArchive& ar) {
    CceBase::Serialize(ar);
    if (ar.IsStoring()) {
        // A separate version word precedes the command id. Loading reads it first so that the
        // command id comes from the right place in the archive.
        ar << kStaticMenuVersion << m_nCommandID;
    } else {
        DWORD version = 0;
        ar >> version >> m_nCommandID;
    }
}
