// The keyboard mapping program driven as a person would, headless: a key map opened from a file, a PC
// key clicked on the picture, items added through the map bar and its dialogs, the file saved and read
// back by the key-map library; the hand-off from a session's keyboard page; the dialogs on their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <malloc.h>
#include <unistd.h>

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyMapArchiveWriter.h"
#include "kmap/CEscDlg.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/CKeyboardSelection.h"
#include "kmap/CMainFrame.h"
#include "kmap/CMapBar.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/FileSystem.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Help.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "utils/CRemoteSequence.h"
#include "utils/DataFolders.h"

namespace qrt::test {
namespace {

using qrt::ui::ModalWindow;

// Where a picture goes: QRT_KEEP_SCREENSHOTS when set, else the build's bin folder.
std::string PicturePath(const std::string& name) {
    if (const char* keep = std::getenv("QRT_KEEP_SCREENSHOTS"))
        return std::string(keep) + "/" + name;
    return BinaryDir() + "/" + name;
}

// The texts of the items a PC key (no modifiers, Num Lock on) hands out, joined by "+".
std::string ItemsOf(CKeyMapInfo& map, UINT scanCode) {
    std::string texts;
    int more = 0;
    while (CMapItem* item = map.LookUpKey(scanCode, 0, 0, 0, 0, 1, &more))
        texts += (texts.empty() ? "" : "+") + item->GetText();
    return texts;
}

class KeyMapProgram : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        CKeyMapApp::SetToggleState(VK_NUMLOCK, FALSE);
        folder = TestHome() + "/key maps with blanks";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        if (auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd); frame && frame->m_hWnd)
            frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }

    // A file holding the default map of the VT220 keyboard, as a session would store it.
    CString DefaultVT220File(const CString& name) {
        CKeyMapInfo defaults;
        EXPECT_TRUE(defaults.OpenDefaults("qrtvt220.dll", "VT220"));
        const CString path = folder + "/" + name;
        EXPECT_TRUE(defaults.SaveToFile(path.c_str()));
        return path;
    }

    // Starts the program with these arguments; the frame and the document it opened.
    CMainFrame* Start(const CStringArray& arguments) {
        app.m_arguments = arguments;
        EXPECT_TRUE(app.InitInstance());
        qrt::ui::ProcessPendingEvents();
        return dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    }

    static CPCKeyboardView* PCView(CKeyMapDoc* document) {
        POSITION position = document->GetFirstViewPosition();
        while (CView* view = document->GetNextView(position))
            if (auto* pc = dynamic_cast<CPCKeyboardView*>(view))
                return pc;
        return nullptr;
    }
    static CTermKeyboardView* TermView(CKeyMapDoc* document) {
        POSITION position = document->GetFirstViewPosition();
        while (CView* view = document->GetNextView(position))
            if (auto* term = dynamic_cast<CTermKeyboardView*>(view))
                return term;
        return nullptr;
    }

    // Clicks the middle of a hot spot as a person would.
    static void Click(CKeyMapView* view, const CHotSpot& spot) {
        const RECT rect = view->ClientKeyRect(spot);
        const POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ModalWindow window(qrt::ui::ModalKind::Dialog, view->GetParent()->m_hWnd);
        ASSERT_TRUE(window.Click(view->GetDlgCtrlID(), point));
        qrt::ui::ProcessPendingEvents();
    }
    static CHotSpot* PCKey(CKeyMapDoc* document, DWORD scanCode) {
        for (const auto& spot : document->m_pPCHotSpots)
            if (spot->GetScanCode() == scanCode)
                return spot.get();
        return nullptr;
    }
    // The first terminal key that sends something.
    static CHotSpot* MappableTermKey(CKeyMapDoc* document) {
        for (const auto& spot : document->m_pTermHotSpots) {
            const DWORD code = spot->GetKeyCode();
            if (code == 16 || code == 17 || code == 18 || code == 501)
                continue;
            const CString sequence = document->GetTermKeySequence(code);
            if (!sequence.empty() && sequence != "None")
                return spot.get();
        }
        return nullptr;
    }

    CKeyMapApp app;
    CString folder;
};

// A key map opened through a link is saved where the link points, the link stays, and a private file
// stays private.
TEST_F(KeyMapProgram, ASaveThroughALinkWritesTheLinkedFileAndKeepsItsMode) {
    const std::string real = DefaultVT220File("real.zzk");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    const std::string link = folder + "/link.zzk";
    std::filesystem::create_symlink(real, link);
    struct stat before {};
    ASSERT_EQ(stat(real.c_str(), &before), 0);
    CMainFrame* frame = Start({link});
    ASSERT_NE(frame, nullptr);
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat after {};
    ASSERT_EQ(stat(real.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the linked file was not saved";
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    CKeyMapInfo reread;
    EXPECT_TRUE(reread.LoadFromFile(real.c_str()));
}

// The terminal layouts' pictures hold the whole keyboard, typing keys included, each with its legend.
TEST_F(KeyMapProgram, TheVTOnPCLayoutShowsItsWholeKeyboard) {
    CKeyMapInfo defaults;
    ASSERT_TRUE(defaults.OpenDefaults("qrtvt420.dll", "VT420 PC"));
    const CString path = folder + "/vt420 pc.zzk";
    ASSERT_TRUE(defaults.SaveToFile(path.c_str()));
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->m_pTermHotSpots.size(), 103u);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, PicturePath("kmap-vt420pc.png").c_str()));
}

TEST_F(KeyMapProgram, TheWyseLayoutShowsItsWholeKeyboard) {
    CKeyMapInfo defaults;
    ASSERT_TRUE(defaults.OpenDefaults("qrtwy60.dll", "Wyse ASCII"));
    const CString path = folder + "/wyse.zzk";
    ASSERT_TRUE(defaults.SaveToFile(path.c_str()));
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->m_pTermHotSpots.size(), 101u);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, PicturePath("kmap-wyse.png").c_str()));
}

TEST_F(KeyMapProgram, AKeyChangedOnThePictureIsSavedAndReadBackByTheLibrary) {
    const CString path = DefaultVT220File("vt220 default.zzk");
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(app.m_bFromTerminal);
    EXPECT_EQ(document->m_strKeyboardType, "VT220");
    EXPECT_FALSE(document->IsModified());
    CPCKeyboardView* pc = PCView(document);
    CTermKeyboardView* term = TermView(document);
    ASSERT_TRUE(pc && term);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, PicturePath("kmap-keyboard.png").c_str()));

    // Tool tips give the key's long name, else its legend.
    const auto toolOf = [&](DWORD scan) {
        for (std::size_t i = 0; i < document->m_pPCHotSpots.size(); ++i)
            if (document->m_pPCHotSpots[i]->GetScanCode() == scan)
                return pc->m_pToolTip->GetToolText(pc, i + 1);
        return CString();
    };
    EXPECT_EQ(toolOf(1), "Escape");
    EXPECT_EQ(toolOf(2), "1");

    // F12 (scan code 88) has an entry in the default map: clicking it shows its items.
    CKeyMapInfo original;
    ASSERT_TRUE(original.LoadFromFile(path.c_str()));
    const std::string defaultItems = ItemsOf(original, 88);
    ASSERT_FALSE(defaultItems.empty());
    CHotSpot* f12 = PCKey(document, 88);
    ASSERT_NE(f12, nullptr);
    Click(pc, *f12);
    EXPECT_EQ(document->m_nMode, 1);
    EXPECT_TRUE(f12->GetState());
    ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    EXPECT_EQ(bar.GetText(IDC_KEY_TEXT), "F12");

    // A sequence through the map bar's button and the escape-sequence dialog, letters beyond ASCII
    // in it.
    qrt::ui::ExpectDialog(IDD_ESCAPE_SEQUENCE, [](ModalWindow& w) {
        w.SetText(IDC_SEQUENCE, "hello ü€中");
        w.Press(IDC_ESCAPE);
        w.Press(IDOK);
    });
    frame->SendMessage(WM_COMMAND, ID_MAP_SEQUENCE);
    // A terminal key clicked on the terminal picture goes after it.
    CHotSpot* termKey = MappableTermKey(document);
    ASSERT_NE(termKey, nullptr);
    Click(term, *termKey);
    ASSERT_EQ(document->m_pCurrentItems.size(), 3u);
    EXPECT_EQ(document->m_pCurrentItems[1]->GetType(), CMapItem::typeSequence);
    EXPECT_EQ(document->m_pCurrentItems[2]->GetType(), CMapItem::typeTerminalKey);
    const CString termText = document->m_pCurrentItems[2]->GetText();
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), 3);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, PicturePath("kmap-mapping.png").c_str()));

    // Clicking the held key again stores the entry and leaves mapping mode.
    Click(pc, *f12);
    EXPECT_EQ(document->m_nMode, 0);
    EXPECT_FALSE(f12->GetState());
    EXPECT_TRUE(document->IsModified());

    const CString saved = folder + "/edited ü€中 map.zzk";
    ASSERT_TRUE(document->DoSave(saved.c_str()));
    CKeyMapInfo reread;
    ASSERT_TRUE(reread.LoadFromFile(saved.c_str()));
    EXPECT_EQ(reread.GetTermKeyboardTypeName(), "VT220");
    const CString escape = CRemoteSequence::UnParse("\x1b", FALSE);
    EXPECT_EQ(ItemsOf(reread, 88), defaultItems + "+hello ü€中" + escape + "+" + termText);
    EXPECT_EQ(reread.GetNumberOfMapItems(), original.GetNumberOfMapItems());
    int more = 0;
    reread.LookUpKey(88, 0, 0, 0, 0, 1, &more);
    CMapItem* sequence = reread.LookUpKey(88, 0, 0, 0, 0, 1, &more);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetRealSequence(), "hello ü€中\x1b");
}

TEST_F(KeyMapProgram, EscapeCancelsAnEntryAndAChangedOneAsksFirst) {
    CMainFrame* frame = Start({DefaultVT220File("cancel.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    const size_t entries = document->m_pMaps.size();
    Click(PCView(document), *PCKey(document, 88));
    const int shown = frame->m_wndMapBar.m_wndItemList.GetCount();
    document->AddApplicationItem("/usr/bin/true");
    // No: the entry and the held key stay.
    qrt::ui::ExpectMessageBox(IDNO);
    EXPECT_FALSE(document->CancelMapping());
    EXPECT_EQ(document->m_nMode, 1);
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), shown + 1);
    qrt::ui::ExpectMessageBox(IDYES);
    EXPECT_EQ(document->ProcessKeyDown(1, VK_ESCAPE), nullptr);
    EXPECT_EQ(document->m_nMode, 0);
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), 0);
    EXPECT_EQ(document->m_pMaps.size(), entries);
}

TEST_F(KeyMapProgram, HandOffEditsTheFileAndWritesItBackOnClose) {
    // The keyboard page's hand-off file, in a folder whose name has blanks.
    CKeyMapInfo session;
    ASSERT_TRUE(session.OpenDefaults("qrtvt220.dll", "VT220"));
    CString handOff;
    ASSERT_TRUE(session.GenerateTempFile(folder.c_str(), &handOff));
    const CStringArray line = CKeyMapInfo::BuildConfigureCommandLine(handOff, TRUE);
    CMainFrame* frame = Start(CStringArray(line.begin() + 1, line.end()));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(app.m_bFromTerminal);
    EXPECT_TRUE(CKeyMapApp::ToggleState(VK_NUMLOCK));
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    EXPECT_TRUE(bar.IsVisible(ID_MAP_CLOSE));
    // The accelerators of New and Open (Ctrl+N, Ctrl+O) make no second key map, which would have no file
    // to go back to and keep the program, and the terminal waiting for it, from ending.
    for (UINT command : {ID_FILE_NEW, ID_FILE_OPEN}) {
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
        qrt::ui::ProcessPendingEvents();
        CCmdUI state;
        state.m_nID = command;
        state.DoUpdate(frame, FALSE);
        EXPECT_FALSE(state.m_bEnabled) << command;
    }
    EXPECT_EQ(frame->GetChildFrames().size(), 1u);
    EXPECT_EQ(frame->GetKeyMapDocument(), document);

    // Process Terminal Alt Key on; the Save command writes nothing until the program closes.
    document->ToggleProcessTermAlt();
    document->SetModifiedFlag(TRUE);
    const std::string before = ReadFile(handOff);
    EXPECT_TRUE(document->OnSaveDocument(handOff.c_str()));
    EXPECT_EQ(ReadFile(handOff), before);

    frame->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    // Still the private file the terminal made, written in place.
    const auto permissions = std::filesystem::status(handOff).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    EXPECT_FALSE(std::filesystem::exists(handOff + ".saving"));
    CKeyMapInfo back;
    ASSERT_TRUE(back.LoadFromFile(handOff.c_str()));
    EXPECT_TRUE(back.GetProcessTerminalAltKey());
    EXPECT_EQ(back.GetNumberOfMapItems(), session.GetNumberOfMapItems());
    DeleteFile(handOff.c_str());
}

// The program ends with nobody to ask (a stop with a box up, the display gone) while it holds a changed
// key map whose name is as long as a name may be: the copy in the documents folder is made all the same,
// under the name cut to fit, and no file of its making is left beside it. (The copy was written first
// under a name ten bytes longer than the map's, which the system refused.)
TEST_F(KeyMapProgram, AChangedMapWhoseNameIsAsLongAsANameMayBeIsKeptAtTheEnd) {
    const CString name = CString(251, 'k') + ".zzk";
    CMainFrame* frame = Start({DefaultVT220File(name)});
    ASSERT_NE(frame, nullptr);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    CString documents;
    InitPersonalFolder(&documents);
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(documents.c_str()))
            found.insert(entry.path().filename().string());
        return found;
    };
    const std::set<std::string> before = names();
    document->ToggleProcessTermAlt();
    document->SetModifiedFlag(TRUE);
    document->KeepChangesAtStop();
    // Kept once: the close that follows the keeping finds nothing more to keep.
    document->OnCloseDocument();
    qrt::ui::ProcessPendingEvents();
    std::vector<std::string> added;
    for (const std::string& found : names())
        if (!before.count(found))
            added.push_back(found);
    ASSERT_EQ(added.size(), 1u) << "not one copy kept";
    EXPECT_EQ(added.front(), std::string(245, 'k') + " (1).zzk");
    CKeyMapInfo kept;
    const std::string path = std::string(documents.c_str()) + "/" + added.front();
    ASSERT_TRUE(kept.LoadFromFile(path.c_str()));
    EXPECT_TRUE(kept.GetProcessTerminalAltKey());
    std::filesystem::remove(path);
}

TEST_F(KeyMapProgram, ModifiersClickedOnThePictureReachTheLibrary) {
    CMainFrame* frame = Start({DefaultVT220File("shifted.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    CPCKeyboardView* pc = PCView(document);
    // Q shares its scan code's number with Shift's key code: it is a key like any other.
    Click(pc, *PCKey(document, 16));
    EXPECT_FALSE(document->m_bPCShift);
    Click(pc, *PCKey(document, 16));
    Click(pc, *PCKey(document, 42)); // Shift, held with its twin
    EXPECT_TRUE(document->m_bPCShift);
    Click(pc, *PCKey(document, 16));
    ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    EXPECT_EQ(bar.GetText(IDC_KEY_TEXT), "Shift-Q");
    CRemoteSequence sequence;
    sequence.SetSequence("shifted", TRUE, FALSE);
    document->AddSequenceItem(sequence);
    Click(pc, *PCKey(document, 16));
    const CString saved = folder + "/shifted out.zzk";
    ASSERT_TRUE(document->DoSave(saved.c_str()));
    CKeyMapInfo reread;
    ASSERT_TRUE(reread.LoadFromFile(saved.c_str()));
    int more = 0;
    CMapItem* item = reread.LookUpKey(16, 1, 0, 0, 0, 1, &more);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetRealSequence(), "shifted");
}

// The guide's way to make Backspace send DEL: its entry holds the terminal's Backspace (BS) from the
// default map, which Delete Map in the Map Definition list's context menu takes out before Sequence...
// adds \0177; clicking the key again keeps the entry. (Sequence... alone, as the guide once said, adds DEL
// after BS.)
TEST_F(KeyMapProgram, TheGuidesStepsMakeBackspaceSendDELAlone) {
    CMainFrame* frame = Start({DefaultVT220File("backspace.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    CPCKeyboardView* pc = PCView(document);
    CHotSpot* backspace = PCKey(document, 14);
    ASSERT_NE(backspace, nullptr);
    Click(pc, *backspace);
    ASSERT_EQ(document->m_pCurrentItems.size(), 1u);
    EXPECT_EQ(document->m_pCurrentItems[0]->GetRealSequence(), "\b");

    bool chosen = false;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [&](ModalWindow& w) { chosen = w.Press(ID_CONTEXT_DELETE_MAP); });
    ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    ASSERT_TRUE(bar.Click(IDC_MAP_ITEMS, POINT{5, 5}, true));
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(chosen) << "the list's context menu offered no Delete Map";
    qrt::ui::ExpectDialog(IDD_ESCAPE_SEQUENCE, [](ModalWindow& w) {
        w.SetText(IDC_SEQUENCE, "\\0177");
        w.Press(IDOK);
    });
    ASSERT_TRUE(bar.Press(ID_MAP_SEQUENCE));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), 1);
    Click(pc, *backspace);
    EXPECT_EQ(document->m_nMode, 0);

    const CString saved = folder + "/backspace sends del.zzk";
    ASSERT_TRUE(document->DoSave(saved.c_str()));
    CKeyMapInfo reread;
    ASSERT_TRUE(reread.LoadFromFile(saved.c_str()));
    std::string sent;
    int more = 0;
    while (CMapItem* item = reread.LookUpKey(14, 0, 0, 0, 0, 1, &more))
        sent += item->GetRealSequence();
    EXPECT_EQ(sent, "\x7f");
}

TEST_F(KeyMapProgram, TheMappingListShowsEveryEntryAndChangesNothing) {
    CMainFrame* frame = Start({DefaultVT220File("listed.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    const int entries = static_cast<int>(document->m_pMaps.size());
    qrt::ui::ExpectDialog(IDD_MAPPING_LIST, [&](ModalWindow& w) {
        EXPECT_EQ(w.ItemCount(IDC_MAPPING_LIST), entries);
        EXPECT_FALSE(w.IsVisible(IDC_SHOW));
        EXPECT_TRUE(w.SaveImage(PicturePath("kmap-mapping-list.png").c_str()));
        EXPECT_GT(static_cast<int>(w.SendToItem(IDC_MAPPING_LIST, LB_GETHORIZONTALEXTENT)), 0);
        // Context help on the list is its pop-up topic.
        qrt::ui::ClearHelpRequests();
        HELPINFO help;
        help.iCtrlId = IDC_MAPPING_LIST;
        help.hItemHandle = w.Item(IDC_MAPPING_LIST);
        w.SendToItem(IDC_MAPPING_LIST, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        ASSERT_EQ(qrt::ui::HelpRequests().size(), 1u);
        EXPECT_EQ(qrt::ui::HelpRequests().back().command, HELP_CONTEXTPOPUP);
        EXPECT_EQ(qrt::ui::HelpRequests().back().data, DWORD_PTR{IDC_MAPPING_LIST});
        w.Press(IDOK);
    });
    PCView(document)->SendMessage(WM_COMMAND, ID_VIEW_LIST_MAPPINGS);
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(PCView(document)->m_bKeysEnabled);

    // An entry of Ctrl and Alt alone ends in "-".
    CMapData ctrlAlt;
    for (DWORD scan : {29u, 56u})
        ctrlAlt.AddPCHotSpot(*PCKey(document, scan));
    EXPECT_EQ(CMapList::GetMapKeyText(*document, ctrlAlt), "Ctrl-Alt-");
}

// The mapping list stores the entry being mapped and mapping goes on: however often it is opened, the
// entry is there once; Undo then drops only what changed since (asking first), and Delete Map removes
// the entry for good.
TEST_F(KeyMapProgram, TheMappingListStoresTheEntryBeingMappedOnce) {
    CMainFrame* frame = Start({DefaultVT220File("listed twice.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    const int entries = static_cast<int>(document->m_pMaps.size());
    const auto listed = [&] {
        int count = -1;
        qrt::ui::ExpectDialog(IDD_MAPPING_LIST, [&](ModalWindow& w) {
            count = w.ItemCount(IDC_MAPPING_LIST);
            w.Press(IDOK);
        });
        PCView(document)->SendMessage(WM_COMMAND, ID_VIEW_LIST_MAPPINGS);
        return count;
    };
    const auto itemsOfF12 = [&] {
        const CString saved = folder + "/listed twice out.zzk";
        EXPECT_TRUE(document->DoSave(saved.c_str(), FALSE));
        CKeyMapInfo reread;
        EXPECT_TRUE(reread.LoadFromFile(saved.c_str()));
        EXPECT_EQ(reread.GetNumberOfMapItems(), static_cast<int>(document->m_pMaps.size()));
        return ItemsOf(reread, 88);
    };
    CHotSpot* f12 = PCKey(document, 88);
    Click(PCView(document), *f12);
    const std::string defaultItems = itemsOfF12();
    document->AddApplicationItem("/usr/bin/true");
    EXPECT_EQ(listed(), entries);
    EXPECT_EQ(listed(), entries);
    EXPECT_EQ(document->m_nMode, 1);
    // A change after the list: Undo asks, and Yes keeps the entry as the list stored it.
    CRemoteSequence sequence;
    sequence.SetSequence("dropped", TRUE, FALSE);
    document->AddSequenceItem(sequence);
    qrt::ui::ExpectMessageBox(IDYES);
    frame->SendMessage(WM_COMMAND, ID_MAP_UNDO);
    EXPECT_EQ(document->m_nMode, 0);
    EXPECT_EQ(itemsOfF12(), defaultItems + "+/usr/bin/true");
    EXPECT_EQ(static_cast<int>(document->m_pMaps.size()), entries);

    // Delete Map after the list: the next key stores the entry's removal, and no copy comes back.
    Click(PCView(document), *f12);
    EXPECT_EQ(listed(), entries);
    frame->m_wndMapBar.m_wndItemList.SendMessage(WM_COMMAND, ID_CONTEXT_DELETE_MAP);
    Click(PCView(document), *f12);
    EXPECT_EQ(static_cast<int>(document->m_pMaps.size()), entries - 1);
    Click(PCView(document), *f12);
    EXPECT_TRUE(document->m_pCurrentItems.empty());
    EXPECT_EQ(itemsOfF12(), "");
}

// Both lists draw each item with the icon of its kind before its text; the mapping list gives each item
// of an entry a line of its own. What the icons show at a point of their own: the terminal key's grey
// face, the sequence's yellow.
TEST_F(KeyMapProgram, ListsShowEachItemOnALineWithTheIconOfItsKind) {
    CMainFrame* frame = Start({DefaultVT220File("icons.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    Click(PCView(document), *PCKey(document, 88));
    CRemoteSequence sequence;
    sequence.SetSequence("hello", TRUE, FALSE);
    document->AddSequenceItem(sequence);
    ASSERT_EQ(document->m_pCurrentItems.size(), 2u);
    ASSERT_EQ(document->m_pCurrentItems[0]->GetType(), CMapItem::typeTerminalKey);
    const COLORREF keyFace = RGB(208, 208, 208), sequenceFace = RGB(255, 224, 96);
    // An entry drawn into a picture of its own; the colour at a point of it.
    const auto drawn = [](CListBox& list, int index, void* data, RECT rect, POINT at) {
        CDC dc;
        CBitmap picture;
        dc.CreateCompatibleDC(nullptr);
        picture.CreateBitmap(rect.right, rect.bottom, 1, 32, nullptr);
        CBitmap* old = dc.SelectObject(&picture);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.itemID = static_cast<UINT>(index);
        item.itemAction = ODA_DRAWENTIRE;
        item.hDC = dc.GetSafeHdc();
        item.rcItem = rect;
        item.itemData = reinterpret_cast<ULONG_PTR>(data);
        list.DrawItem(&item);
        const COLORREF colour = dc.GetPixel(at.x, at.y);
        dc.SelectObject(old);
        return colour;
    };
    CMapDataCtrl& bar = frame->m_wndMapBar.m_wndItemList;
    MEASUREITEMSTRUCT measure{};
    measure.itemData = reinterpret_cast<ULONG_PTR>(document->m_pCurrentItems[1].get());
    bar.MeasureItem(&measure);
    EXPECT_EQ(measure.itemHeight, 16u);
    EXPECT_EQ(drawn(bar, 0, document->m_pCurrentItems[0].get(), RECT{0, 0, 200, 16}, POINT{4, 7}), keyFace);
    EXPECT_EQ(drawn(bar, 1, document->m_pCurrentItems[1].get(), RECT{0, 0, 200, 16}, POINT{3, 5}),
              sequenceFace);
    EXPECT_EQ(bar.m_toolTip.GetToolText(&bar, 1), "Mapping of selected PC key");

    qrt::ui::ExpectDialog(IDD_MAPPING_LIST, [&](ModalWindow& w) {
        auto* list = dynamic_cast<CMapList*>(CWnd::FromHandlePermanent(w.Item(IDC_MAPPING_LIST)));
        ASSERT_NE(list, nullptr);
        bool found = false;
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* map = static_cast<CMapData*>(list->GetItemDataPtr(i));
            if (CMapList::GetMapKeyText(*document, *map) != "F12")
                continue;
            found = true;
            measure.itemData = reinterpret_cast<ULONG_PTR>(map);
            list->MeasureItem(&measure);
            EXPECT_EQ(measure.itemHeight, 33u) << "two lines of 16 pixels and one more";
            RECT client;
            list->GetClientRect(&client);
            const int half = (client.right - client.left) / 2;
            const RECT rect{0, 0, client.right, 33};
            EXPECT_EQ(drawn(*list, i, map, rect, POINT{half + 4, 7}), keyFace);
            EXPECT_EQ(drawn(*list, i, map, rect, POINT{half + 3, 16 + 5}), sequenceFace);
        }
        EXPECT_TRUE(found) << "no entry of F12";
        w.Press(IDOK);
    });
    PCView(document)->SendMessage(WM_COMMAND, ID_VIEW_LIST_MAPPINGS);
}

TEST_F(KeyMapProgram, KeysPressThePCPictureUnlessTheItemListHasTheFocus) {
    CMainFrame* frame = Start({DefaultVT220File("typed.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    auto keyDown = [&](UINT virtualKey, DWORD scan) {
        MSG msg{};
        msg.hwnd = PCView(document)->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = virtualKey;
        msg.lParam = static_cast<LPARAM>(1 | (scan << 16));
        app.PreTranslateMessage(&msg);
    };
    keyDown(VK_F1 + 11, 88);
    EXPECT_EQ(document->m_nMode, 1);
    EXPECT_TRUE(PCKey(document, 88)->GetState());
    const std::size_t items = document->m_pCurrentItems.size();
    ASSERT_GT(items, 0u);

    CMapDataCtrl& list = frame->m_wndMapBar.m_wndItemList;
    list.SetFocus();
    qrt::ui::ProcessPendingEvents();
    ASSERT_TRUE(frame->m_wndMapBar.ListHasFocus());
    keyDown(VK_F1 + 10, 87);
    EXPECT_FALSE(PCKey(document, 87)->GetState()) << "the list takes the keys";
    // Delete in the list removes the selected item from the entry.
    list.SetSel(0, TRUE);
    list.SendMessage(WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(document->m_pCurrentItems.size(), items - 1);
    EXPECT_EQ(list.GetCount(), static_cast<int>(items - 1));
    EXPECT_TRUE(document->m_bEntryChanged);
}

TEST_F(KeyMapProgram, StickyKeysAndThePicturesContextMenu) {
    CMainFrame* frame = Start({DefaultVT220File("sticky.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    CPCKeyboardView* pc = PCView(document);
    // Sticky keys on (the default): Shift stays held after the entry is cancelled.
    Click(pc, *PCKey(document, 42));
    Click(pc, *PCKey(document, 16));
    EXPECT_TRUE(document->CancelMapping());
    EXPECT_TRUE(document->m_bPCShift);
    EXPECT_TRUE(PCKey(document, 42)->GetState());
    // Off: released with the next cancel, on the picture and in its flag.
    frame->SendMessage(WM_COMMAND, ID_OPTIONS_STICKY_KEYS);
    EXPECT_FALSE(document->m_bStickyKeys);
    EXPECT_TRUE(document->CancelMapping());
    EXPECT_FALSE(document->m_bPCShift);
    EXPECT_FALSE(PCKey(document, 42)->GetState());

    // The context menu of a held key offers the entry's commands; Delete Map empties the entry.
    Click(pc, *PCKey(document, 88));
    ASSERT_GT(frame->m_wndMapBar.m_wndItemList.GetCount(), 0);
    CString menu;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](ModalWindow& w) {
        menu = w.Text();
        w.Press(ID_CONTEXT_DELETE_MAP);
    });
    const RECT rect = pc->ClientKeyRect(*PCKey(document, 88));
    ModalWindow window(qrt::ui::ModalKind::Dialog, pc->GetParent()->m_hWnd);
    ASSERT_TRUE(window.Click(pc->GetDlgCtrlID(),
                             POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, true));
    qrt::ui::ProcessPendingEvents();
    EXPECT_NE(menu.find("Sequence..."), CString::npos);
    EXPECT_NE(menu.find("Delete Map"), CString::npos);
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), 0);
    EXPECT_TRUE(document->m_pCurrentItems.empty());
    EXPECT_TRUE(document->m_bEntryChanged);
}

// View > Status Bar with a key map open: the key map's window has no status bar of its own, so the main
// window's answers, and the command shows and hides it.
TEST_F(KeyMapProgram, TheStatusBarIsShownAndHiddenWithAMapOpen) {
    CMainFrame* frame = Start({DefaultVT220File("status.zzk")});
    ASSERT_NE(frame->GetKeyMapDocument(), nullptr);
    const auto state = [&] {
        HMENU bar = ::GetMenu(frame->m_hWnd);
        HMENU view = ::GetSubMenu(bar, 1);
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 1);
        return ::GetMenuState(view, ID_VIEW_STATUS_BAR, MF_BYCOMMAND);
    };
    EXPECT_EQ(state() & (MF_GRAYED | MF_DISABLED | MF_CHECKED), MF_CHECKED);
    ASSERT_TRUE(frame->m_wndStatusBar.IsWindowVisible());
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    qrt::ui::ProcessPendingEvents();
    EXPECT_FALSE(frame->m_wndStatusBar.IsWindowVisible());
    EXPECT_EQ(state() & (MF_GRAYED | MF_DISABLED | MF_CHECKED), 0u);
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(frame->m_wndStatusBar.IsWindowVisible());
}

// The status bar's CAP, NUM and SCRL show the lock states the program keeps, which the pictures' lights
// show too (a map from a session starts with the session's Num Lock).
TEST_F(KeyMapProgram, TheStatusBarsLockPanesShowTheProgramsLocks) {
    CMainFrame* frame = Start({DefaultVT220File("locks.zzk")});
    ASSERT_NE(frame->GetKeyMapDocument(), nullptr);
    const struct {
        int key;
        int pane;
    } locks[] = {{VK_CAPITAL, 1}, {VK_NUMLOCK, 2}, {VK_SCROLL, 3}};
    for (const BOOL on : {TRUE, FALSE})
        for (const auto& lock : locks) {
            for (const auto& each : locks)
                CKeyMapApp::SetToggleState(each.key, each.key == lock.key ? on : !on);
            frame->m_wndStatusBar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            for (const auto& each : locks) {
                UINT id = 0, style = 0;
                int width = 0;
                frame->m_wndStatusBar.GetPaneInfo(each.pane, id, style, width);
                const bool shown = !(style & SBPS_DISABLED);
                EXPECT_EQ(shown, CKeyMapApp::ToggleState(each.key) != FALSE) << "pane " << each.pane;
            }
        }
    CKeyMapApp::SetToggleState(VK_NUMLOCK, FALSE);
}

// A right click on a key not held presses it first, as a left click does, so that its context menu
// maps it: Sequence... there adds the text typed (letters beyond ASCII whole) to the key's entry. On the
// held key a right click leaves it held.
TEST_F(KeyMapProgram, ARightClickPressesTheKeyItsMenuThenMaps) {
    CMainFrame* frame = Start({DefaultVT220File("right.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    CPCKeyboardView* pc = PCView(document);
    CHotSpot* key = PCKey(document, 30); // A
    ASSERT_NE(key, nullptr);
    const RECT rect = pc->ClientKeyRect(*key);
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ModalWindow window(qrt::ui::ModalKind::Dialog, pc->GetParent()->m_hWnd);
    for (const char* typed : {"\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD", "x"}) {
        bool chosen = false;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                             [&](ModalWindow& w) { chosen = w.Press(ID_CONTEXT_SEQUENCE); });
        qrt::ui::ExpectDialog(IDD_ESCAPE_SEQUENCE, [&](ModalWindow& w) {
            w.SetText(IDC_SEQUENCE, typed);
            w.Press(IDOK);
        });
        ASSERT_TRUE(window.Click(pc->GetDlgCtrlID(), centre, true));
        qrt::ui::ProcessPendingEvents();
        EXPECT_TRUE(chosen) << "Sequence... was grey";
        EXPECT_TRUE(key->GetState());
        EXPECT_EQ(document->m_nMode, 1);
        if (!chosen)
            qrt::ui::ResetAutomation(); // the dialog's script was left unused
    }
    ASSERT_EQ(document->m_pCurrentItems.size(), 2u);
    EXPECT_EQ(document->m_pCurrentItems[0]->GetText(), "\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD");
    EXPECT_EQ(document->m_pCurrentItems[1]->GetText(), "x");
    document->SetModifiedFlag(FALSE);
}

// Only the English US and UK keyboards have pictures of their own: any other layout gets the US one, and
// the user is told why the key tops differ.
TEST_F(KeyMapProgram, AKeyboardWithoutAPictureOfItsOwnGetsTheUSOneWithAHint) {
    const struct {
        const char* layout;
        const char* library;
        bool hint;
    } cases[] = {
        {"00000409", "qrtkeyus.dll", false},
        {"00000809", "qrtkeyuk.dll", false},
        {"00001009", "qrtkeyus.dll", true}, // English (Canada)
        {"00000407", "qrtkeyus.dll", true}, // German
    };
    const CString path = DefaultVT220File("layouts.zzk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        setenv("QRT_KEYBOARD_LAYOUT", c.layout, 1);
        CString hint;
        if (c.hint)
            qrt::ui::ExpectDialog(22330, [&](ModalWindow& w) {
                hint = w.GetText(22509);
                w.Press(IDOK);
            });
        CKeyMapDoc document;
        document.m_bAutoDelete = FALSE;
        EXPECT_TRUE(document.OnOpenDocument(path.c_str()));
        EXPECT_EQ(document.m_strPCLibrary, c.library);
        EXPECT_EQ(hint.rfind("Your keyboard language is not supported.", 0) == 0, c.hint) << hint;
    }
    unsetenv("QRT_KEYBOARD_LAYOUT");
}

TEST_F(KeyMapProgram, CommandLines) {
    const struct {
        CStringArray arguments;
        const char* file;
        BOOL handOff;
        BOOL numLock;
    } cases[] = {
        {{"/tmp/a b/map.zzk", "LockOn", "te"}, "/tmp/a b/map.zzk", TRUE, TRUE},
        {{"/tmp/map.zzk", "te"}, "/tmp/map.zzk", TRUE, FALSE},
        {{"/tmp/mapte"}, "/tmp/mapte", FALSE, FALSE},
        {{"/tmp/my map.zzk"}, "/tmp/my map.zzk", FALSE, FALSE},
    };
    for (const auto& c : cases) {
        CKeyMapApp::SetToggleState(VK_NUMLOCK, !c.numLock);
        app.m_bFromTerminal = FALSE;
        EXPECT_EQ(app.ParseTerminalCommandLine(c.arguments), c.file);
        EXPECT_EQ(app.m_bFromTerminal, c.handOff) << c.file;
        if (c.handOff) {
            EXPECT_EQ(CKeyMapApp::ToggleState(VK_NUMLOCK), c.numLock) << c.file;
        }
    }
}

// Several key maps open at once, each in a window of its own in the main window: the Window menu lists
// them and brings one to the front, the map bar shows the entry of the one in front, a second window of a
// key map takes each key once, and File Close closes the key map in front with all its windows; the
// main window stays, its own menu back, when none is left.
TEST_F(KeyMapProgram, SeveralKeyMapsOpenEachInWindowsOfItsOwn) {
    CMainFrame* frame = Start({DefaultVT220File("first.zzk")});
    ASSERT_NE(frame, nullptr);
    auto* first = frame->GetKeyMapDocument();
    ASSERT_NE(first, nullptr);
    auto* second = dynamic_cast<CKeyMapDoc*>(app.OpenDocumentFile(DefaultVT220File("second.zzk").c_str()));
    ASSERT_NE(second, nullptr);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->GetKeyMapDocument(), second);
    EXPECT_EQ(frame->GetChildFrames().size(), 2u);
    // The Window menu's entries for the windows, as the menu shows them when it opens.
    const auto windowEntries = [&] {
        std::vector<std::string> entries;
        HMENU bar = ::GetMenu(frame->m_hWnd);
        for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
            HMENU popup = ::GetSubMenu(bar, i);
            CString title;
            CMenu::FromHandle(bar)->GetMenuString(static_cast<UINT>(i), title, MF_BYPOSITION);
            if (!popup || title != "&Window")
                continue;
            frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), i);
            for (int item = 0; item < ::GetMenuItemCount(popup); ++item) {
                const UINT id = ::GetMenuItemID(popup, item);
                if (id < AFX_IDM_FIRST_MDICHILD)
                    continue;
                CString text;
                CMenu::FromHandle(popup)->GetMenuString(static_cast<UINT>(item), text, MF_BYPOSITION);
                const bool checked = ::GetMenuState(popup, static_cast<UINT>(item), MF_BYPOSITION) & MF_CHECKED;
                entries.push_back(text + (checked ? " *" : ""));
            }
        }
        return entries;
    };
    EXPECT_EQ(windowEntries(), (std::vector<std::string>{"&1 first.zzk", "&2 second.zzk *"}));

    // F12 pressed in the second key map fills the bar; the first one in front shows its own, empty entry.
    Click(PCView(second), *PCKey(second, 88));
    const int items = frame->m_wndMapBar.m_wndItemList.GetCount();
    ASSERT_GT(items, 0);
    frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->GetKeyMapDocument(), first);
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), 0);
    frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 1);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->GetKeyMapDocument(), second);
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), items);
    ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    EXPECT_EQ(bar.GetText(IDC_KEY_TEXT), "F12");

    // A second window of the second key map: both are numbered, and a key pressed goes in once.
    frame->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(windowEntries(),
              (std::vector<std::string>{"&1 first.zzk", "&2 second.zzk:1", "&3 second.zzk:2 *"}));
    MSG key{};
    key.hwnd = frame->GetActivePCView()->m_hWnd;
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    key.lParam = static_cast<LPARAM>(1 | (30 << 16));
    app.PreTranslateMessage(&key);
    EXPECT_TRUE(PCKey(second, 30)->GetState());
    EXPECT_EQ(second->m_nMode, 1);

    // File Close: the key map in front goes with both its windows (its change not saved), then the other.
    qrt::ui::ExpectMessageBox(IDNO);
    frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->GetChildFrames().size(), 1u);
    EXPECT_EQ(frame->GetKeyMapDocument(), first);
    frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    qrt::ui::ProcessPendingEvents();
    ASSERT_EQ(app.m_pMainWnd, frame);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->GetKeyMapDocument(), nullptr);
    EXPECT_EQ(::GetMenuItemCount(::GetMenu(frame->m_hWnd)), 3) << "the menu of the frame without a key map";
}

// The window grows once to show the whole pictures, as far as the screen has room; opening more files
// of the same layouts leaves it as it is (it used to grow by part of a picture at every open until it
// left the screen).
TEST_F(KeyMapProgram, OpeningMoreFilesKeepsTheWindowsSize) {
    CMainFrame* frame = Start({DefaultVT220File("first.zzk")});
    ASSERT_NE(frame, nullptr);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    RECT first{};
    frame->GetWindowRect(&first);
    EXPECT_GT(first.bottom - first.top, 535) << "grown for the pictures";
    EXPECT_LE(first.bottom - first.top, GetSystemMetrics(SM_CYMAXIMIZED));
    EXPECT_LE(first.right - first.left, GetSystemMetrics(SM_CXMAXIMIZED));
    RECT pc{};
    PCView(document)->GetClientRect(&pc);
    // Whole, unless the screen is smaller than the pictures (the offscreen screen is 800 wide).
    EXPECT_TRUE(pc.bottom - pc.top >= document->m_sizePCPicture.cy ||
                first.right - first.left == GetSystemMetrics(SM_CXMAXIMIZED) ||
                first.bottom - first.top == GetSystemMetrics(SM_CYMAXIMIZED));
    for (const char* name : {"second.zzk", "third.zzk", "first.zzk"}) {
        ASSERT_NE(app.OpenDocumentFile(DefaultVT220File(name).c_str()), nullptr) << name;
        qrt::ui::ProcessPendingEvents();
        RECT now{};
        frame->GetWindowRect(&now);
        EXPECT_EQ(now.bottom - now.top, first.bottom - first.top) << name;
        EXPECT_EQ(now.right - now.left, first.right - first.left) << name;
    }
}

// A window smaller than its pictures scrolls them: the keys at their right end (the keypad) are reached
// and clicked after scrolling, on both pictures. The main window takes any size.
TEST_F(KeyMapProgram, PicturesScrollInAWindowSmallerThanThem) {
    CMainFrame* frame = Start({DefaultVT220File("small.zzk")});
    ASSERT_NE(frame, nullptr);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    frame->MoveWindow(0, 0, 420, 380);
    qrt::ui::ProcessPendingEvents();
    RECT window{};
    frame->GetWindowRect(&window);
    EXPECT_EQ(window.right - window.left, 420) << "the window keeps the size it is given";
    EXPECT_TRUE(frame->GetStyle() & WS_MAXIMIZEBOX);

    const auto rightmost = [](const std::vector<std::unique_ptr<CHotSpot>>& spots, auto&& wanted) {
        CHotSpot* found = nullptr;
        for (const auto& spot : spots)
            if (wanted(*spot) && (!found || spot->GetHotspotRect().right > found->GetHotspotRect().right))
                found = spot.get();
        return found;
    };
    CPCKeyboardView* pc = PCView(document);
    CTermKeyboardView* term = TermView(document);
    for (CKeyMapView* view : {static_cast<CKeyMapView*>(pc), static_cast<CKeyMapView*>(term)}) {
        const SIZE picture = view == pc ? document->m_sizePCPicture : document->m_sizeTermPicture;
        SCROLLINFO info{};
        info.fMask = SIF_ALL;
        ASSERT_TRUE(::GetScrollInfo(view->m_hWnd, SB_HORZ, &info)) << "no horizontal scroll bar";
        EXPECT_EQ(info.nMax + 1, picture.cx);
        RECT client{};
        view->GetClientRect(&client);
        EXPECT_LT(client.right, picture.cx);
        view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
        view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
        qrt::ui::ProcessPendingEvents();
        EXPECT_GT(view->GetScrollPosition().x, 0);
    }
    CHotSpot* keypad = rightmost(document->m_pPCHotSpots, [](const CHotSpot&) { return true; });
    ASSERT_NE(keypad, nullptr);
    RECT client{};
    pc->GetClientRect(&client);
    const RECT key = pc->ClientKeyRect(*keypad);
    EXPECT_LE(key.right, client.right + 1) << "the right end scrolled into the window";
    Click(pc, *keypad);
    EXPECT_TRUE(keypad->GetState());
    EXPECT_EQ(document->m_nMode, 1);
    CHotSpot* termKey = rightmost(document->m_pTermHotSpots, [&](const CHotSpot& spot) {
        const CString sequence = document->GetTermKeySequence(spot.GetKeyCode());
        return !sequence.empty() && sequence != "None";
    });
    ASSERT_NE(termKey, nullptr);
    const int items = frame->m_wndMapBar.m_wndItemList.GetCount();
    Click(term, *termKey);
    EXPECT_EQ(frame->m_wndMapBar.m_wndItemList.GetCount(), items + 1) << "the terminal key was not added";
    document->SetModifiedFlag(FALSE);
}

// Cascade gives each key map's window room for its pictures, each one a title bar lower than the one
// behind it; Tile shares the area between them.
TEST_F(KeyMapProgram, CascadeAndTileLeaveTheWindowsRoom) {
    CMainFrame* frame = Start({DefaultVT220File("first.zzk")});
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(app.OpenDocumentFile(DefaultVT220File("second.zzk").c_str()), nullptr);
    qrt::ui::ProcessPendingEvents();
    RECT area{};
    ::GetClientRect(frame->m_hWndMDIClient, &area);
    for (UINT command : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ}) {
        frame->SendMessage(WM_COMMAND, command);
        qrt::ui::ProcessPendingEvents();
        const std::vector<CMDIChildWnd*> children = frame->GetChildFrames();
        ASSERT_EQ(children.size(), 2u);
        std::vector<RECT> places;
        for (CMDIChildWnd* child : children) {
            EXPECT_FALSE(child->IsMaximized()) << command;
            RECT rect{};
            child->GetWindowRect(&rect);
            frame->ScreenToClient(&rect);
            places.push_back(rect);
            RECT inside{};
            child->GetClientRect(&inside);
            // Room for more than a title bar: a good part of the area.
            EXPECT_GE(inside.bottom - inside.top, (area.bottom - area.top) / 3) << command;
            EXPECT_GE(inside.right - inside.left, (area.right - area.left) / 3) << command;
        }
        EXPECT_FALSE(places[0].left == places[1].left && places[0].top == places[1].top) << command;
    }
}

TEST_F(KeyMapProgram, AnEmptyCommandLineShowsTheFrameWithoutADocument) {
    CMainFrame* frame = Start({});
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->GetKeyMapDocument(), nullptr);
    EXPECT_FALSE(app.m_bFromTerminal);
}

TEST_F(KeyMapProgram, AFileThatRefersToItselfIsRefused) {
    const CString path = folder + "/loop.zzk";
    qrt::keymap::KeyMapArchiveWriter loop;
    loop.U32(3);
    loop.String("VT220");
    loop.U32(0);
    loop.U32(0); // the entries are in another file: this one
    loop.String(path);
    WriteFile(path, loop.Bytes());
    CMainFrame* frame = Start({});
    qrt::ui::ExpectMessageBox(IDOK);
    EXPECT_EQ(app.OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_EQ(frame->GetKeyMapDocument(), nullptr);
}

// Files that are no key map this program can use, each refused with a message that names the file and
// says why; no document is left behind.
TEST_F(KeyMapProgram, DamagedAndForeignFilesAreRefusedNamingTheFileAndWhy) {
    const std::string good = ReadFile(DefaultVT220File("good.zzk"));
    ASSERT_GT(good.size(), 40u);
    auto header = [](std::uint32_t version, const std::string& keyboard, const std::string& terminal) {
        qrt::keymap::KeyMapArchiveWriter file;
        file.U32(version);
        file.String(keyboard);
        file.U32(0);
        file.U32(1); // the entries follow
        file.String(terminal);
        file.String("qrtkeyus.dll");
        file.U32(0);
        return file.Bytes();
    };
    std::string repeated;
    for (int i = 0; i < 100; ++i)
        repeated += good;
    std::string noEntriesHere = good;
    noEntriesHere[4 + 1 + 5 + 4] = 0; // the entries-follow flag: the terminal's name now reads as a file
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"version 99.zzk", header(99, "VT220", "qrtvt220.dll"), "its version is 99"},
        {"zeros.zzk", std::string(1 << 20, '\0'), "its version is 0"},
        {"program.zzk", std::string("\x7f" "ELF\x02\x01\x01") + std::string(64, '\0'), "This is no key map"},
        {"repeated.zzk", repeated, "More data follows the end of the key map"},
        {"cut short.zzk", good.substr(0, good.size() - 7), "The key map is damaged"},
        {"no entries.zzk", noEntriesHere, "takes its entries from the key map file"},
        {"absolute library.zzk", header(3, "VT220", "/opt/elsewhere/qrtnone.dll"),
         "\"/opt/elsewhere/qrtnone.dll\" that the key map is for is not installed"},
        {"parent library.zzk", header(3, "VT220", "../../qrtnone.dll"), "\"../../qrtnone.dll\""},
        {"unknown keyboard.zzk", header(3, "No Such Keyboard", "qrtvt220.dll"),
         "The keyboard \"No Such Keyboard\" that the key map is for is not installed"},
    };
    CMainFrame* frame = Start({});
    ASSERT_NE(frame, nullptr);
    for (const auto& c : cases) {
        const CString path = folder + "/" + c.name;
        WriteFile(path, c.bytes);
        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        EXPECT_EQ(app.OpenDocumentFile(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(frame->GetKeyMapDocument(), nullptr) << c.name;
        EXPECT_EQ(told.rfind("Failed to open document.", 0), 0u) << told;
        EXPECT_NE(told.find(path), CString::npos) << told;
        EXPECT_NE(told.find(c.why), CString::npos) << told;
    }
}

// Started from a shell in the folder that holds the key map, with its name alone.
QRT_TEST_CHILD(KeyMapNamedRelativeToTheStartFolder) {
    if (chdir(args.at(0).c_str()) != 0)
        return 9;
    qrt::ui::ResetAutomation();
    CKeyMapApp app;
    app.m_arguments = {args.at(1)};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    const bool opened = document && document->GetPathName() == args.at(0) + "/" + args.at(1);
    const bool quiet = qrt::ui::AutomationFailures().empty();
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return opened && quiet ? 0 : 11;
}

TEST_F(KeyMapProgram, AFileNamedOnTheCommandLineIsFoundWhereTheProgramWasStarted) {
    DefaultVT220File("relative.zzk");
    EXPECT_EQ(RunChild("KeyMapNamedRelativeToTheStartFolder", {folder, "relative.zzk"}, 60000), 0);
}

// A named pipe given as the key map is refused at once with the program's load message naming it;
// opening it waited for a writer for ever.
TEST_F(KeyMapProgram, ANamedPipeIsRefusedWithTheLoadMessage) {
    const CString pipe = folder + "/pipe.zzk";
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    CMainFrame* frame = Start({pipe});
    EXPECT_NE(shown.find(pipe), CString::npos) << shown;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetKeyMapDocument(), nullptr);
}

TEST_F(KeyMapProgram, FileNewAsksForTheKeyboard) {
    CMainFrame* frame = Start({});
    qrt::ui::ExpectDialog(IDD_KEYBOARD_SELECTION, [](ModalWindow& w) {
        ASSERT_GT(w.ItemCount(IDC_KEYBOARD_LIST), 1);
        bool found = false;
        for (int i = 0; i < w.ItemCount(IDC_KEYBOARD_LIST); ++i) {
            const CString entry = w.ItemText(IDC_KEYBOARD_LIST, i);
            if (entry == "VT220 VT420 PC") {
                found = true;
                w.Select(IDC_KEYBOARD_LIST, i);
            }
            // A keyboard named after its terminal is named once ("VT100", not "VT100 VT100").
            const CString first = entry.substr(0, entry.find(' '));
            EXPECT_NE(entry.rfind(first + " " + first, 0), 0u) << entry;
        }
        EXPECT_TRUE(found);
        w.Press(IDOK);
    });
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->m_strKeyboardType, "VT420 PC");
    EXPECT_EQ(document->m_strTerminalLibrary, "QRTVT220.DLL");
    EXPECT_FALSE(document->m_pDefaultMaps.empty());
    EXPECT_TRUE(document->m_pMaps.empty());
}

// A new key map saved and opened again: opening frees the PC layout, which made its pictures when it
// was loaded, and then reads the terminal keyboard's pictures again. The pictures of every keyboard
// plug-in must outlive the PC layout (the program used to read freed memory and crash here). Run in a
// process of its own, where big blocks are always given back to the system when freed.
QRT_TEST_CHILD(KeyMapOpenedAgainAfterNew) {
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    qrt::ui::ResetAutomation();
    CKeyMapApp app;
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    qrt::ui::ExpectDialog(IDD_KEYBOARD_SELECTION, [](ModalWindow& w) {
        for (int i = 0; i < w.ItemCount(IDC_KEYBOARD_LIST); ++i)
            if (w.ItemText(IDC_KEYBOARD_LIST, i) == "VT100")
                w.Select(IDC_KEYBOARD_LIST, i);
        w.Press(IDOK);
    });
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    if (!document || document->m_strKeyboardType != "VT100")
        return 11;
    const CString path = args.at(0);
    if (!document->DoSave(path.c_str()))
        return 12;
    if (!app.OpenDocumentFile(path.c_str()) || !(document = frame->GetKeyMapDocument()))
        return 13;
    const int problems = static_cast<int>(qrt::ui::AutomationFailures().size());
    const bool pictures = document->m_sizeTermPicture.cx > 100 && document->m_sizePCPicture.cx > 100;
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return problems == 0 && pictures ? 0 : 14;
}

TEST_F(KeyMapProgram, ANewKeyMapSavedOpensAgain) {
    EXPECT_EQ(RunChild("KeyMapOpenedAgainAfterNew", {folder + "/new vt100.zzk"}, 60000), 0);
}

// Names too long for their keys are drawn smaller, measured at each size until they fit between the key's
// edges (one proportional step left "PrtSc" and "PgUp" cut); a name that fits keeps the font.
TEST(KeyMapLegends, ALongNameIsDrawnSmallerUntilItFitsItsKey) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CFont* original = dc.GetCurrentFont();
    ASSERT_NE(original, nullptr);
    CFont kept;
    EXPECT_EQ(CKeyMapView::SelectLegendFont(&dc, "F1", 26, kept), nullptr);
    EXPECT_EQ(dc.GetCurrentFont(), original);
    for (const char* legend : {"PrtSc", "Scroll", "Pause", "PgUp", "PgDn", "Remove", "Select"})
        for (int room : {20, 26, 30}) {
            if (dc.GetTextExtent(legend).cx <= room)
                continue;
            CFont smaller;
            CFont* previous = CKeyMapView::SelectLegendFont(&dc, legend, room, smaller);
            EXPECT_EQ(previous, original) << legend;
            // Below 6 pixels no name is readable: a name that needs less stays at 6.
            LOGFONTA font{};
            ASSERT_TRUE(smaller.GetLogFont(&font));
            if (std::abs(font.lfHeight) > 6) {
                EXPECT_LE(dc.GetTextExtent(legend).cx, room) << legend << " in " << room << " pixels";
            }
            if (previous)
                dc.SelectObject(previous);
        }
}

// Wyse keys whose legend names two functions ("Line INS Char") are narrower than the legend at any
// readable size: it goes on a line per word, each line within the key and all of them within its height.
TEST(KeyMapLegends, ALegendOfSeveralWordsTooWideForItsKeyGoesOnALinePerWord) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CFont* original = dc.GetCurrentFont();
    struct Case {
        const char* legend;
        SIZE room;
        std::vector<CString> lines;
    };
    const Case cases[] = {
        {"Line INS Char", {26, 32}, {"Line", "INS", "Char"}},
        {"Scrn CLR Line", {26, 32}, {"Scrn", "CLR", "Line"}},
        {"Alt Gr", {60, 20}, {"Alt Gr"}}, // fits as it is
        {"Pause", {20, 30}, {"Pause"}},   // one word: smaller, not broken
    };
    for (const Case& c : cases) {
        CFont smaller;
        std::vector<CString> lines;
        CFont* previous = CKeyMapView::SelectLegendLines(&dc, c.legend, c.room, smaller, lines);
        EXPECT_EQ(lines, c.lines) << c.legend;
        if (lines.size() > 1) {
            for (const CString& line : lines)
                EXPECT_LE(dc.GetTextExtent(line).cx, c.room.cx) << line;
            EXPECT_LE(dc.GetTextExtent(c.legend).cy * static_cast<int>(lines.size()), c.room.cy) << c.legend;
        }
        if (previous)
            dc.SelectObject(previous);
        EXPECT_EQ(dc.GetCurrentFont(), original) << c.legend;
    }
}

TEST(KeyMapDialogs, ControlButtonsReplaceTheSelectionAtTheCaret) {
    qrt::ui::ResetAutomation();
    CWinApp app{"Escape"};
    const CString cr = CRemoteSequence::UnParse("\r", FALSE);
    const CString tab = CRemoteSequence::UnParse("\t", FALSE);
    CEscDlg dialog;
    qrt::ui::ExpectDialog(IDD_ESCAPE_SEQUENCE, [&](ModalWindow& w) {
        w.SetText(IDC_SEQUENCE, "AB");
        w.SendToItem(IDC_SEQUENCE, EM_SETSEL, 1, 1);
        w.Press(IDC_RETURN);
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "A" + cr + "B");
        // The selection (the B) is replaced.
        const int end = static_cast<int>(("A" + cr + "B").size());
        w.SendToItem(IDC_SEQUENCE, EM_SETSEL, end - 1, end);
        w.Press(IDC_TAB);
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "A" + cr + tab);
        w.Press(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strSequence, "A" + cr + tab);

    // Positions count characters, not the bytes of their UTF-8: a letter beside the caret stays whole,
    // and the caret ends after the inserted form (a second button press follows it).
    struct Case {
        const char* text;
        int start, end;
        const char* expected; // with R for the first insertion (Return), T for the second (Tab)
    };
    const Case cases[] = {
        {"ü", 1, 1, "üRT"},      // the caret after a letter of two bytes
        {"€中", 1, 1, "€RT中"},  // between letters of three bytes
        {"üA中", 1, 2, "üRT中"}, // a selection after one
        {"ü", 0, 0, "RTü"},      // before one
    };
    for (const Case& c : cases) {
        CString expected;
        for (const char* at = c.expected; *at; ++at)
            expected += *at == 'R' ? cr : *at == 'T' ? tab : CString(1, *at);
        CEscDlg typed;
        qrt::ui::ExpectDialog(IDD_ESCAPE_SEQUENCE, [&](ModalWindow& w) {
            w.SetText(IDC_SEQUENCE, c.text);
            w.SendToItem(IDC_SEQUENCE, EM_SETSEL, c.start, c.end);
            w.Press(IDC_RETURN);
            w.Press(IDC_TAB);
            w.Press(IDOK);
        });
        EXPECT_EQ(typed.DoModal(), IDOK);
        EXPECT_EQ(typed.m_strSequence, expected) << c.text;
    }

    // Nothing typed: told, and the dialog stays.
    CEscDlg empty;
    qrt::ui::ExpectDialog(IDD_ESCAPE_SEQUENCE, [](ModalWindow& w) {
        CString text;
        qrt::ui::ExpectMessageBox(IDOK, &text);
        w.Press(IDOK);
        EXPECT_EQ(text, "You have assigned no data to accept.");
        EXPECT_TRUE(w.IsOpen());
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

TEST_F(KeyMapProgram, ThePointerShowsAHandOverKeysThatTakeAClick) {
    CMainFrame* frame = Start({DefaultVT220File("pointer.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    CPCKeyboardView* pc = PCView(document);
    CTermKeyboardView* term = TermView(document);
    const auto hand = reinterpret_cast<ULONG_PTR>(LoadCursor(nullptr, IDC_HAND));
    const auto arrow = reinterpret_cast<ULONG_PTR>(LoadCursor(nullptr, IDC_ARROW));
    const auto pointAt = [](CKeyMapView* view, const CHotSpot& spot, ULONG_PTR expected) {
        const RECT rect = view->ClientKeyRect(spot);
        view->SendMessage(WM_MOUSEMOVE, 0,
                          MAKELPARAM(static_cast<WORD>((rect.left + rect.right) / 2),
                                     static_cast<WORD>((rect.top + rect.bottom) / 2)));
        EXPECT_EQ(GetClassLongPtr(view->m_hWnd, GCLP_HCURSOR), expected) << spot.GetKeyCode();
    };
    pointAt(pc, *PCKey(document, 88), hand);
    pointAt(pc, *PCKey(document, 56), arrow); // Alt, while the terminal's Alt key is not processed
    document->ToggleProcessTermAlt();
    pointAt(pc, *PCKey(document, 56), hand);
    pc->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(GetClassLongPtr(pc->m_hWnd, GCLP_HCURSOR), arrow) << "between the keys";

    // Terminal keys take clicks only while an entry is being mapped.
    CHotSpot* termKey = nullptr;
    Click(pc, *PCKey(document, 88));
    termKey = MappableTermKey(document);
    ASSERT_NE(termKey, nullptr);
    pointAt(term, *termKey, hand);
    document->CancelMapping();
    pointAt(term, *termKey, arrow);
}

TEST_F(KeyMapProgram, PrintDrawsTheKeyboardOnTheChosenPrinter) {
    CMainFrame* frame = Start({DefaultVT220File("printed.zzk")});
    ASSERT_NE(frame->GetKeyMapDocument(), nullptr);
    const CString output = folder + "/printed.pdf";
    qrt::printing::AddFilePrinter("Key Map Printer", output);
    qrt::ui::ExpectDialog(CPrintDialog::IDD, [](ModalWindow& w) {
        EXPECT_TRUE(w.SelectText(1139, "Key Map Printer"));
        w.Press(IDOK);
    });
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    EXPECT_EQ(ReadFile(output).rfind("%PDF", 0), 0u);

    // Cancelling the print dialog prints nothing.
    DeleteFile(output.c_str());
    qrt::ui::ExpectDialog(CPrintDialog::IDD, [](ModalWindow& w) { w.Press(IDCANCEL); });
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    qrt::printing::RemoveFilePrinter("Key Map Printer");
    EXPECT_FALSE(IsRegularFile(output.c_str()));
}

TEST_F(KeyMapProgram, OpenedAndDroppedFilesJoinTheRecentFilesAndTheDesktopKnowsTheType) {
    const CString first = DefaultVT220File("first.zzk");
    const CString second = DefaultVT220File("second.zzk");
    CMainFrame* frame = Start({first});
    ASSERT_NE(frame, nullptr);
    // A file dropped from the file manager opens in place of the one shown.
    ASSERT_TRUE(qrt::ui::DropFiles(frame->m_hWnd, POINT{20, 20}, {second}));
    ASSERT_NE(frame->GetKeyMapDocument(), nullptr);
    EXPECT_EQ(frame->GetKeyMapDocument()->GetPathName(), second);
    ASSERT_GE(app.GetRecentFiles().size(), 2u);
    EXPECT_EQ(app.GetRecentFiles()[0], second);
    EXPECT_EQ(app.GetRecentFiles()[1], first);
    // The recent file's command opens it again.
    frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(frame->GetKeyMapDocument()->GetPathName(), first);

    // Key map files open with this program from the desktop.
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string type = ReadFile(data + "/mime/packages/qrtkmap_tests-keymapinfo.xml");
    EXPECT_NE(type.find("<mime-type type=\"application/x-keymapinfo\">"), std::string::npos) << type;
    EXPECT_NE(type.find("<glob pattern=\"*.zzk\"/>"), std::string::npos) << type;
    const std::string entry = ReadFile(data + "/applications/quorbis-qrtkmap_tests.desktop");
    EXPECT_NE(entry.find("\nMimeType=application/x-keymapinfo;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("qrtkmap_tests\" %f\n"), std::string::npos) << entry;
}

TEST_F(KeyMapProgram, TheHandOffTakesNoDroppedFilesAndKeepsNoRecentFiles) {
    CKeyMapInfo session;
    ASSERT_TRUE(session.OpenDefaults("qrtvt220.dll", "VT220"));
    CString handOff;
    ASSERT_TRUE(session.GenerateTempFile(folder.c_str(), &handOff));
    const CStringArray line = CKeyMapInfo::BuildConfigureCommandLine(handOff, FALSE);
    CMainFrame* frame = Start(CStringArray(line.begin() + 1, line.end()));
    ASSERT_NE(frame->GetKeyMapDocument(), nullptr);
    EXPECT_FALSE(qrt::ui::DropFiles(frame->m_hWnd, POINT{20, 20}, {DefaultVT220File("other.zzk")}));
    EXPECT_EQ(frame->GetKeyMapDocument()->GetPathName(), handOff);
    EXPECT_TRUE(app.GetRecentFiles().empty());
    frame->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    DeleteFile(handOff.c_str());
}

TEST_F(KeyMapProgram, TheItemListScrollsAsFarAsItsLongestItem) {
    CMainFrame* frame = Start({DefaultVT220File("extent.zzk")});
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    ASSERT_NE(document, nullptr);
    Click(PCView(document), *PCKey(document, 87));
    CMapDataCtrl& list = frame->m_wndMapBar.m_wndItemList;
    list.SetSel(-1, FALSE);
    const int before = list.GetHorizontalExtent();
    document->AddSequenceItem(CRemoteSequence(std::string(120, 'x').c_str(), TRUE, FALSE));
    const int longest = list.GetHorizontalExtent();
    EXPECT_GT(longest, before + 100);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, PicturePath("kmap-long-item.png").c_str()));
    // Deleting the longest item gives back the room the others need.
    list.SetSel(-1, FALSE);
    list.SetSel(list.GetCount() - 1, TRUE);
    list.SendMessage(WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(list.GetHorizontalExtent(), before);
    frame->m_wndMapBar.ClearList();
    EXPECT_EQ(list.GetHorizontalExtent(), 0);

    // Lengths count letters, not their bytes: a longer text after a shorter one of letters beyond ASCII
    // still widens the list to itself.
    document->AddSequenceItem(CRemoteSequence("€€€€", TRUE, FALSE));
    const int euros = list.GetHorizontalExtent();
    document->AddSequenceItem(CRemoteSequence(std::string(10, 'w').c_str(), TRUE, FALSE));
    EXPECT_GT(list.GetHorizontalExtent(), euros) << "ten w are wider than four euro signs";
    frame->m_wndMapBar.ClearList();
}

} // namespace
} // namespace qrt::test
