#include "utils/CEmbeddedImageList.h"
#include "utils/CceBase.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/CException.h"

#include "ArchiveBytes.h"

using qrt::test::Bytes;

namespace {

struct BaseFields {
    std::string title = "Title";
    DWORD entryFlag = 1, configurable = 1, pictureType = 0, iconId = 0, bitmapId = 0;
    DWORD transparency = 0x00030201, special = 0, parent = 1, shown = 1;
    std::string module = "QRTICON.DLL";
    DWORD resourceId = 0;
    std::string tip, message, directory = "/opt/quorbis/Toolbar", file;
    DWORD embed = 0;
    std::string imageList; // the stream, when embed is set
    DWORD wizard = 0xFFFFFFFF;
};

// The base layout as this version writes it.
std::string StoredBase(const BaseFields& f) {
    Bytes bytes;
    bytes.str("CceBaseUseFileVersion").u32(60000).str(f.title);
    for (DWORD v : {f.entryFlag, f.configurable, f.pictureType, f.iconId, f.bitmapId, f.transparency,
                    f.special, f.parent, f.shown})
        bytes.u32(v);
    bytes.str(f.module).u32(f.resourceId).str(f.tip).str(f.message).str(f.directory).str(f.file).u32(f.embed);
    return bytes.append(f.imageList).u32(f.wizard);
}

void Fill(CceBase& entry) {
    entry.SetTitle("Title");
    entry.SetBMPDirectoryListName("/opt/quorbis/Toolbar");
}

// A 16 x 15 image: one colour, transparent in its first column.
CEmbeddedImageList::Image SolidImage(DWORD colour) {
    CEmbeddedImageList::Image image;
    image.pixels.assign(16 * 15, 0xFF000000u | colour);
    image.mask.assign(16 * 15, 0);
    for (int y = 0; y < 15; ++y)
        image.mask[static_cast<size_t>(y) * 16] = 1;
    return image;
}

TEST(CceEntries, EveryClassStoresByteExactAndReadsBack) {
    struct Case {
        const char* className;
        std::function<CceBase*()> make;
        BaseFields base;
        std::string tail;
    };
    BaseFields plain;
    BaseFields separator;
    separator.entryFlag = 0;
    separator.configurable = 0;
    separator.special = 1;
    BaseFields staticMenu;
    staticMenu.configurable = 0;
    BaseFields rich;
    rich.pictureType = 1, rich.iconId = 7, rich.parent = 0, rich.shown = 0, rich.resourceId = 2730;
    rich.tip = "tip", rich.message = "status text", rich.file = "pic.bmp", rich.wizard = 12;

    Case cases[] = {
        {"CceActionAs",
         [] {
             auto* e = new CceActionAs;
             e->SetURL("http://host/<P1>");
             return e;
         },
         plain, Bytes().str("http://host/<P1>")},
        {"CceMenuSeparator", [] { return new CceMenuSeparator; }, separator, ""},
        {"CcePlayScript",
         [] {
             auto* e = new CcePlayScript;
             e->SetScriptName("logon.zzs");
             return e;
         },
         plain, Bytes().str("logon.zzs")},
        {"CceSendSequence",
         [] {
             auto* e = new CceSendSequence;
             e->SetSequence("ls\r<KEY(F1)>");
             return e;
         },
         plain, Bytes().str("ls\r<KEY(F1)>")},
        {"CceStaticMenu",
         [] {
             auto* e = new CceStaticMenu;
             e->SetResourceID(57634);
             return e;
         },
         staticMenu, Bytes().u32(1).u32(57634)},
        {"CceActionAs",
         [] {
             auto* e = new CceActionAs;
             e->SetIconID(7);
             e->SetAsChild();
             e->SetShowStatus(FALSE);
             e->CceBase::SetResourceID(2730);
             e->SetToolTipText("tip");
             e->SetMessageLineText("status text");
             e->SetBMPFileName("pic.bmp");
             e->SetFLWizID(12);
             return e;
         },
         rich, Bytes().str("")},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CceBase> entry(c.make());
        Fill(*entry);
        const std::string expected =
            Bytes().newClass(0, c.className).append(StoredBase(c.base)).append(c.tail);
        EXPECT_EQ(qrt::test::StoreObject(entry.get()), expected) << c.className;
        bool all = false;
        auto loaded = qrt::test::LoadObject<CceBase>(expected, &all);
        ASSERT_TRUE(loaded) << c.className;
        EXPECT_TRUE(all) << c.className;
        EXPECT_STREQ(loaded->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(qrt::test::StoreObject(loaded.get()), expected) << c.className;
    }
}

TEST(CceEntries, DefaultsOfEachClass) {
    struct Case {
        std::unique_ptr<CceBase> entry;
        const char* title;
        BOOL entryFlag, configurable, special;
    };
    Case cases[] = {
        {std::make_unique<CceBase>(), "Undefined", 1, 1, 0},
        {std::make_unique<CceActionAs>(), "Action As", 1, 1, 0},
        {std::make_unique<CceMenuSeparator>(), "------------------------------------------", 0, 0, 1},
        {std::make_unique<CcePlayScript>(), "Play Script", 1, 1, 0},
        {std::make_unique<CceSendSequence>(), "Send Sequence", 1, 1, 0},
        {std::make_unique<CceStaticMenu>(), "Action As", 1, 0, 0},
    };
    for (const auto& c : cases) {
        const CceBase& e = *c.entry;
        EXPECT_STREQ(e.GetTitle(), c.title);
        EXPECT_EQ(e.GetEntryFlag(), c.entryFlag) << c.title;
        EXPECT_EQ(e.IsConfigureable(), c.configurable) << c.title;
        EXPECT_EQ(e.GetSpecialTitle(), c.special) << c.title;
        EXPECT_TRUE(e.IsParent());
        EXPECT_TRUE(e.IsDisplayed());
        EXPECT_EQ(e.GetTransparency(), 0x00030201u);
        EXPECT_STREQ(e.GetResourceModuleName(), "QRTICON.DLL");
        EXPECT_EQ(e.GetFLWizID(), -1);
        EXPECT_EQ(e.GetPictureType(), CceBase::pictureResource);
        EXPECT_FALSE(e.GetEmbeddedImageList());
        std::string directory = e.GetBMPDirectoryListName();
        EXPECT_EQ(directory.substr(directory.size() - 8), "/Toolbar");
        EXPECT_FALSE(e.CreateCopy());
        // The kind of an entry is told by its class, as the thin-client session tells separators.
        EXPECT_EQ(e.IsKindOf(CceMenuSeparator::GetThisClass()), c.special) << c.title;
    }
}

TEST(CceEntries, ReadsOlderFormsAndRenumbersMovedIcons) {
    // Version 0: the title, then seven values and nothing else.
    // clang-format off
    const std::string oldest = Bytes().newClass(0, "CceActionAs").str("Old title")
        .u32(1).u32(1).u32(2).u32(3).u32(4).u32(5).u32(0).str("http://x");
    // clang-format on
    auto entry = qrt::test::LoadObject<CceActionAs>(oldest);
    ASSERT_TRUE(entry);
    EXPECT_STREQ(entry->GetTitle(), "Old title");
    EXPECT_EQ(entry->GetPictureType(), CceBase::pictureBitmap);
    EXPECT_EQ(entry->GetBitmapID(), 4u);
    EXPECT_EQ(entry->GetTransparency(), 5u);
    EXPECT_TRUE(entry->IsParent());
    EXPECT_TRUE(entry->IsDisplayed());
    EXPECT_STREQ(entry->GetURL(), "http://x");

    struct Case {
        DWORD version;
        DWORD stored;
        DWORD expected;
    } cases[] = {{2, 2690, 2681}, {2, 2700, 2730},     {2, 2710, 2731},     {2, 2720, 2732},
                 {2, 2730, 2733}, {42010, 2700, 2730}, {42020, 2700, 2700}, {2, 2681, 2681}};
    for (const auto& c : cases) {
        Bytes bytes;
        bytes.newClass(0, "CcePlayScript").str("CceBaseUseFileVersion").u32(c.version).str("T");
        for (int i = 0; i < 9; ++i)
            bytes.u32(i == 7 ? 0 : 1); // parent 0 from version 1 on
        bytes.str("OTHER.DLL").u32(c.stored).str("tip").str("msg");
        if (c.version >= 42010)
            bytes.str("dir").str("file.bmp").u32(0);
        bytes.str("script");
        bool all = false;
        auto script = qrt::test::LoadObject<CcePlayScript>(bytes, &all);
        ASSERT_TRUE(script) << c.version;
        EXPECT_TRUE(all) << c.version;
        EXPECT_EQ(script->GetResourceID(), c.expected) << c.version << " " << c.stored;
        EXPECT_FALSE(script->IsParent());
        EXPECT_STREQ(script->GetResourceModuleName(), "OTHER.DLL");
        EXPECT_STREQ(script->GetScriptName(), "script");
        EXPECT_EQ(script->GetFLWizID(), -1);
    }
}

TEST(CceEntries, EmbeddedImagesTravelWithTheEntryAndCopyOnlyTheFirst) {
    CceSendSequence entry;
    Fill(entry);
    entry.SetEmbedBMPImageStatus(TRUE);
    entry.EmbeddedImageCreateList();
    entry.GetEmbeddedImageList()->Add(SolidImage(0x123456));
    entry.GetEmbeddedImageList()->Add(SolidImage(0xABCDEF));

    const std::string stored = qrt::test::StoreObject(&entry);
    auto loaded = qrt::test::LoadObject<CceSendSequence>(stored);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->GetEmbeddedImageList());
    ASSERT_EQ(loaded->GetEmbeddedImageList()->GetImageCount(), 2);
    EXPECT_EQ(loaded->GetEmbeddedImageList()->GetImage(1)->pixels, SolidImage(0xABCDEF).pixels);
    EXPECT_EQ(loaded->GetEmbeddedImageList()->GetImage(0)->mask, SolidImage(0).mask);
    EXPECT_EQ(qrt::test::StoreObject(loaded.get()), stored);

    CceSendSequence copy;
    copy.EmbeddedImageCreateList();
    copy.GetEmbeddedImageList()->Add(SolidImage(0x000001));
    copy.Copy(entry);
    ASSERT_EQ(copy.GetEmbeddedImageList()->GetImageCount(), 1);
    EXPECT_EQ(copy.GetEmbeddedImageList()->GetImage(0)->pixels, SolidImage(0x123456).pixels);
    EXPECT_TRUE(copy.GetEmbedBMPImageStatus());

    CceStaticMenu menu;
    menu.SetResourceID(35053);
    menu.SetBitmapID(9);
    CceStaticMenu menuCopy;
    menuCopy.Copy(menu);
    EXPECT_EQ(menuCopy.GetResourceID(), 35053u);
    EXPECT_EQ(menuCopy.GetPictureType(), CceBase::pictureBitmap);
    EXPECT_EQ(menuCopy.GetBitmapID(), 0u); // the bitmap id is not copied
    std::unique_ptr<CceBase> instance(menu.CreateInstance());
    EXPECT_TRUE(instance->IsKindOf(RUNTIME_CLASS(CceStaticMenu)));
}

// The stream of a list: header, 24-bit images four to a row, and the 1-bit masks.
TEST(CEmbeddedImageList, WritesThePlatformStreamForm) {
    CEmbeddedImageList list;
    list.Add(SolidImage(0x0000FF));
    const std::string stream = qrt::test::Store([&](CArchive& ar) { list.Write(ar); });
    const DWORD colourBits = 192 * 15; // 64 pixels x 3 bytes per row
    const DWORD maskBits = 8 * 15;     // 64 bits padded to 32-bit rows
    // clang-format off
    const std::string expected = Bytes()
        .u16(0x4C49).u16(0x0101).u16(1).u16(1).u16(1).u16(16).u16(15).u32(0xFFFFFFFF).u16(0x19)
        .u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF)
        .u16(0x4D42).u32(54 + colourBits).u32(0).u32(54)
        .u32(40).u32(64).u32(15).u16(1).u16(24).u32(0).u32(colourBits).u32(0).u32(0).u32(0).u32(0).str()
        .substr(0, 28 + 54);
    // clang-format on
    ASSERT_EQ(stream.size(), 28 + 54 + colourBits + 62 + maskBits);
    EXPECT_EQ(stream.substr(0, expected.size()), expected);
    // The bottom row's first pixel: blue 0xFF, green 0, red 0; beyond the image, black.
    EXPECT_EQ(stream.substr(28 + 54, 3), std::string("\xFF\0\0", 3));
    EXPECT_EQ(stream.substr(28 + 54 + 16 * 3, 3), std::string(3, '\0'));
    // The mask: first column transparent, the other three image places transparent as well.
    const size_t mask = 28 + 54 + colourBits;
    EXPECT_EQ(stream.substr(mask, 2), "BM");
    EXPECT_EQ(stream.substr(mask + 14 + 40, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
    EXPECT_EQ(stream.substr(mask + 62, 8), std::string("\x80\x00\xFF\xFF\xFF\xFF\xFF\xFF", 8));

    CEmbeddedImageList read;
    EXPECT_TRUE(qrt::test::Load(stream, [&](CArchive& ar) { read.Read(ar); }));
    ASSERT_EQ(read.GetImageCount(), 1);
    EXPECT_EQ(read.GetImage(0)->pixels, SolidImage(0x0000FF).pixels);
    EXPECT_EQ(read.GetImage(0)->mask, SolidImage(0).mask);
}

TEST(CEmbeddedImageList, RefusesDamagedStreamsAndStaysUnchanged) {
    CEmbeddedImageList list;
    for (DWORD colour : {0x1u, 0x2u, 0x3u, 0x4u, 0x5u})
        list.Add(SolidImage(colour));
    const std::string stream = qrt::test::Store([&](CArchive& ar) { list.Write(ar); });

    std::string badMagic = stream;
    badMagic[0] = 'X';
    std::string tooManyImages = stream; // 9 images do not fit two rows of four
    tooManyImages[4] = 9;
    tooManyImages[6] = 9;
    std::string rle = stream; // compression RLE8 in the colour bitmap's header
    rle[28 + 14 + 16] = 1;
    std::vector<std::string> damaged{badMagic, tooManyImages, rle};
    for (size_t n = 0; n < stream.size(); n += 7)
        damaged.push_back(stream.substr(0, n));
    for (const auto& bytes : damaged) {
        CEmbeddedImageList target;
        target.Add(SolidImage(0x42));
        EXPECT_THROW(qrt::test::Load(bytes, [&](CArchive& ar) { target.Read(ar); }), CArchiveException)
            << bytes.size();
        ASSERT_EQ(target.GetImageCount(), 1);
        EXPECT_EQ(target.GetImage(0)->pixels, SolidImage(0x42).pixels);
    }
}

TEST(CEmbeddedImageList, ReadsOtherDepthsAndWritesThemAt24Bits) {
    // Two 2 x 1 images in a 4-bit bitmap of 8 x 1 pixels, no mask: colours 1 and 2 of the table.
    // clang-format off
    const std::string stream = Bytes()
        .u16(0x4C49).u16(0x0101).u16(2).u16(4).u16(1).u16(2).u16(1).u32(0xFFFFFFFF).u16(0x04)
        .u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF)
        .u16(0x4D42).u32(14 + 40 + 64 + 4).u32(0).u32(14 + 40 + 64)
        .u32(40).u32(8).u32(1).u16(1).u16(4).u32(0).u32(4).u32(0).u32(0).u32(16).u32(0)
        .u32(0).u32(0x00112233).u32(0x00445566).append(std::string(13 * 4, '\0'))
        .u8(0x11).u8(0x22).u8(0).u8(0);
    // clang-format on
    CEmbeddedImageList list;
    EXPECT_TRUE(qrt::test::Load(stream, [&](CArchive& ar) { list.Read(ar); }));
    ASSERT_EQ(list.GetImageCount(), 2);
    EXPECT_EQ(list.GetImage(0)->pixels, (std::vector<DWORD>{0xFF112233, 0xFF112233}));
    EXPECT_EQ(list.GetImage(1)->pixels, (std::vector<DWORD>{0xFF445566, 0xFF445566}));
    EXPECT_TRUE(list.GetImage(0)->mask.empty());
    EXPECT_EQ(list.GetFlags(), 0x18u);

    const std::string written = qrt::test::Store([&](CArchive& ar) { list.Write(ar); });
    CEmbeddedImageList again;
    EXPECT_TRUE(qrt::test::Load(written, [&](CArchive& ar) { again.Read(ar); }));
    EXPECT_EQ(again.GetImage(1)->pixels, list.GetImage(1)->pixels);
}

} // namespace
