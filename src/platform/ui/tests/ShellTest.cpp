// Message boxes, common dialogs, clipboard, drag and drop and help pages, each answered headless.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListView>
#include <QStandardPaths>

#include "platform/ProcessLaunch.h"
#include "platform/Resources.h"
#include "platform/Synchronization.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CView.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace {

// Each in-process test queues a handler with ExpectModal, ExpectMessageBox or ExpectDialog before
// making the call that opens a window. The handler answers the box, file, colour, font, folder,
// print or drag window while the call waits, and the test then checks the call's return value and
// output fields. The case with another program's clipboard and the run-as-root case each need
// their own environment. RunChild therefore starts child processes, which report the first failed
// step as a nonzero exit code. Help goes through a page opener the test replaces, and every help
// request is recorded for reading back.
constexpr UINT IDS_QUESTION = 600;
// AfxMessageBox(IDS_QUESTION, ...) loads its text from this table.
const ResourceString kStrings[] = {{IDS_QUESTION, "Delete current page?"}};
const ResourceEntry kNoEntries[] = {{RT_RCDATA, MAKEINTRESOURCE(600), "", 0}};
} // namespace
QRT_TEST_RESOURCES_WITH_STRINGS(kNoEntries, kStrings)
namespace {

using qrt::ui::ModalKind;
using qrt::ui::ModalWindow;

class ShellTest : public UiTest {};

TEST_F(ShellTest, MessageBoxesShowTheButtonsOfTheirTypeAndAnswerWithThePressedOne) {
    // One message-box type, the buttons it must offer, and the button the handler presses.
    struct Case {
        UINT type;
        std::vector<int> buttons;
        int press;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDNO},
        {MB_YESNO | MB_ICONEXCLAMATION, {IDYES, IDNO}, IDYES},
        {MB_RETRYCANCEL | MB_ICONSTOP, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The handler checks the box's text and its type flags as passed, and that exactly the
        // listed buttons exist among the seven standard ones.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box("Caption"), [&](ModalWindow& w) {
            EXPECT_EQ(w.Text(), "Text");
            EXPECT_EQ(w.Type(), c.type);
            // Every standard button that is not listed must be absent, so an extra button fails
            // the case just as a missing one does.
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE}) {
                bool expected = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
                EXPECT_EQ(w.Item(id) != nullptr, expected) << "button " << id;
            }
            w.Press(c.press);
        });
        // The core's MessageBox shows the layer's box.
        EXPECT_EQ(::MessageBox(nullptr, "Text", "Caption", c.type), c.press);
    }
    // The program ends a box whose question no longer stands with the answer it gives, as WM_COMMAND.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box("Caption"),
                         [](ModalWindow& w) { ::SendMessage(w.Handle(), WM_COMMAND, IDNO, 0); });
    // A WM_COMMAND carrying IDNO ends the box as if No had been pressed, and MessageBox returns
    // that id.
    EXPECT_EQ(::MessageBox(nullptr, "Text", "Caption", MB_YESNOCANCEL), IDNO);
    // A string number gives the text.
    CString text;
    // Answers the next box with Yes and copies its text into text.
    qrt::ui::ExpectMessageBox(IDYES, &text);
    EXPECT_EQ(AfxMessageBox(IDS_QUESTION, MB_YESNO), IDYES);
    EXPECT_EQ(text, "Delete current page?");
}

TEST_F(ShellTest, FileDialogsReturnWhatWasChosen) {
    // Several files through the plain call: the folder, then each name.
    char buffer[512] = "start.txt";
    OPENFILENAME ofn;
    // The filter is made of NUL-separated description and pattern pairs, ended by an empty pair.
    ofn.lpstrFilter = "Text (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0";
    // The buffer holds the starting name on entry and the result on return. nMaxFile is its size
    // in bytes.
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = sizeof buffer;
    // With OFN_ALLOWMULTISELECT | OFN_EXPLORER, several files come back as the folder followed by
    // each name, each ended by a NUL.
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FileDialog), [](ModalWindow& w) {
        w.ChooseFiles({"/data/a.txt", "/data/b.txt"});
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // Offsets: "/data" takes 5 bytes plus its NUL, so the first name starts at 6. "a.txt" takes 5
    // bytes plus its NUL, so the second name starts at 12.
    EXPECT_STREQ(buffer, "/data");
    EXPECT_STREQ(buffer + 6, "a.txt");
    EXPECT_STREQ(buffer + 12, "b.txt");

    // A save dialog with the default extension log and the starting name capture.
    // OFN_OVERWRITEPROMPT asks before an existing file is replaced.
    CFileDialog save(FALSE, "log", "capture", OFN_OVERWRITEPROMPT, "Logs (*.log)|*.log||");
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FileDialog), [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Save As");
        w.ChooseFiles({"/tmp/session"});
    });
    ASSERT_EQ(save.DoModal(), IDOK);
    // The default extension is added to a chosen name that has none: /tmp/session becomes
    // /tmp/session.log, with the title session and the extension log.
    EXPECT_EQ(save.GetPathName(), "/tmp/session.log");
    EXPECT_EQ(save.GetFileTitle(), "session");
    EXPECT_EQ(save.GetFileExt(), "log");

    // End closes the dialog with the given id. The same CFileDialog object can be run again.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FileDialog),
                         [](ModalWindow& w) { w.End(IDCANCEL); });
    EXPECT_EQ(save.DoModal(), IDCANCEL);

    // Blanks around the bars of a filter are not part of its texts: the list shows each filter once.
    CFileDialog spaced(TRUE, nullptr, nullptr, 0, "Script Files (*.zzs) | *.zzs|Logs | *.log ||");
    std::string shown;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FileDialog), [&](ModalWindow& w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(qrt::ui::WidgetOf(w.Handle())))
            shown = dialog->nameFilters().join("|").toStdString();
        w.End(IDCANCEL);
    });
    EXPECT_EQ(spaced.DoModal(), IDCANCEL);
    // Blanks around the bars are trimmed. The first description already names its pattern and
    // stays as it is, while "Logs" has no pattern, so "(*.log)" is added.
    EXPECT_EQ(shown, "Script Files (*.zzs)|Logs (*.log)");
    // A cancel leaves CommDlgExtendedError at 0, which tells it apart from a refusal.
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "cancelled";

    // A starting name no file could have is refused without a dialog, and the caller learns why.
    for (const std::string& name : {"/keys/" + std::string(256, 'k'), std::string(4096, 'p')}) {
        // The first name has a 256-character part and the second is 4096 characters long. Both are
        // refused before any dialog is shown.
        CFileDialog invalid(TRUE, nullptr, name.c_str());
        EXPECT_EQ(invalid.DoModal(), IDCANCEL);
        EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);
    }
    // A 255-character part, one character shorter, is accepted: the dialog opens, and a plain
    // cancel leaves no error.
    CFileDialog longest(TRUE, nullptr, ("/keys/" + std::string(255, 'k')).c_str());
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FileDialog), [](ModalWindow& w) { w.End(IDCANCEL); });
    EXPECT_EQ(longest.DoModal(), IDCANCEL);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// Programs here have no suffix: a filter of Windows programs lists the files that may be run (and the
// folders), not files named like programs; All Files ("*.*") lists every file, those without a dot too.
TEST_F(ShellTest, AFilterOfProgramsListsTheFilesThatMayBeRun) {
    // A folder and three files. All three files start with the same shell line, so only the
    // execute permission sets tool apart.
    const std::filesystem::path folder = qrt::test::TestHome() + "/programs";
    std::filesystem::create_directories(folder / "bin");
    for (const char* name : {"tool", "notes.txt", "setup.exe"})
        qrt::test::WriteFile((folder / name).string(), "#!/bin/sh\n");
    // perm_options::add keeps the file's other permission bits as they were.
    std::filesystem::permissions(folder / "tool", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The filter names *.exe and *.*. The dialog shows both patterns as *, and the first one lists
    // only files that may be run.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Programs|*.exe|All Files|*.*||");
    const std::string start = folder.string();
    // Points into start, which outlives DoModal.
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    std::vector<QStringList> shown;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FileDialog), [&](ModalWindow& w) {
        auto* files = qobject_cast<QFileDialog*>(qrt::ui::WidgetOf(w.Handle()));
        auto* list = files ? files->findChild<QListView*>("listView") : nullptr;
        // Both widgets are found inside the dialog by object name. If either is missing, the
        // handler ends at the assertion below.
        auto* types = files ? files->findChild<QComboBox*>("fileTypeCombo") : nullptr;
        ASSERT_TRUE(list && types);
        // The folder is read in the background: the listing is taken once it holds what it should.
        const auto listing = [&](int count) {
            QStringList names;
            // Polls in 10 ms steps and re-reads all rows each time, until the expected count is
            // reached or 5 seconds pass. The names are then sorted, so the order of loading does
            // not matter.
            for (const auto deadline = qrt::test::Deadline(5000);
                 names.size() != count && std::chrono::steady_clock::now() < deadline;) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                names.clear();
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                    names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            }
            names.sort();
            return names;
        };
        shown.push_back(types->currentText().split('|'));
        // Programs filter: two entries, bin and tool. setup.exe and notes.txt cannot be run.
        shown.push_back(listing(2));
        // Chosen as a person chooses it.
        types->setCurrentIndex(1);
        // setCurrentIndex alone emits neither activated signal, since those are sent only for a
        // user's choice. Both are therefore emitted by hand so the dialog switches filters.
        emit types->activated(1);
        emit types->textActivated(types->currentText());
        // All Files: the folder and all three files, four entries, with tool included although its
        // name has no dot.
        shown.push_back(listing(4));
        shown.push_back(QStringList{types->currentText()});
        w.End(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Four entries in the order they were pushed: filter name, listing, listing, filter name.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], QStringList{"Programs (*)"});
    EXPECT_EQ(shown[3], QStringList{"All Files (*)"});
    EXPECT_EQ(shown[1], (QStringList{"bin", "tool"}));
    EXPECT_EQ(shown[2], (QStringList{"bin", "notes.txt", "setup.exe", "tool"}));
}

TEST_F(ShellTest, ColourFontFolderAndPrintSetup) {
    // Starts at RGB(1, 2, 3). The handler picks another colour, which GetColor then returns.
    CColorDialog colour(RGB(1, 2, 3));
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::ColorDialog),
                         [](ModalWindow& w) { w.ChooseColor(RGB(10, 20, 30)); });
    ASSERT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(10, 20, 30));

    LOGFONTA initial{};
    std::strcpy(initial.lfFaceName, "DejaVu Sans Mono");
    // In a LOGFONT, a negative lfHeight gives the character height rather than the cell height.
    initial.lfHeight = -13;
    CFontDialog font(&initial, CF_SCREENFONTS | CF_FIXEDPITCHONLY);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FontDialog),
                         [](ModalWindow& w) { w.ChooseFont("DejaVu Sans Mono", 12); });
    ASSERT_EQ(font.DoModal(), IDOK);
    EXPECT_EQ(font.GetFaceName(), "DejaVu Sans Mono");
    // GetSize counts tenths of a point, so the 12 points chosen read as 120.
    EXPECT_EQ(font.GetSize(), 120);
    LOGFONTA chosen;
    font.GetCurrentFont(&chosen);
    // 16 equals 12 × 96 / 72, which converts 12 points to pixels at 96 dots per inch. The sign
    // marks a character height.
    EXPECT_EQ(chosen.lfHeight, -16);

    // Receives only the last part of the chosen folder's path, here Sessions.
    char name[MAX_PATH] = {};
    BROWSEINFO browse;
    browse.pszDisplayName = name;
    browse.lpszTitle = "Folder for session files";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::FolderDialog), [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Folder for session files");
        w.ChooseFolder("/home/user/Sessions");
    });
    // Returns an item list that the caller frees with ILFree. SHGetPathFromIDList turns it into
    // the full path.
    LPITEMIDLIST list = SHBrowseForFolder(&browse);
    ASSERT_NE(list, nullptr);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDList(list, path));
    EXPECT_STREQ(path, "/home/user/Sessions");
    EXPECT_STREQ(name, "Sessions");
    ILFree(list);

    // A printer that writes into a PDF file in the test home, which gives the print setup a known
    // device. The printer is removed at the end of the test.
    qrt::printing::AddFilePrinter("Test Printer", qrt::test::TestHome() + "/printed.pdf");
    CPrintDialog setup(TRUE);
    // The print setup dialog is matched by its template number, CPrintDialog::IDD.
    qrt::ui::ExpectDialog(CPrintDialog::IDD, [](ModalWindow& w) {
        EXPECT_TRUE(w.SelectText(1139, "Test Printer"));
        w.SetCheck(1057, BST_CHECKED);
        w.Press(IDOK);
    });
    ASSERT_EQ(setup.DoModal(), IDOK);
    EXPECT_EQ(setup.GetDeviceName(), "Test Printer");
    EXPECT_EQ(setup.GetDevMode()->dmOrientation, 2);
    {
        // The printer's pages follow the orientation chosen.
        CDC chosen;
        // CreateDC with the DEVMODE the dialog returned gives a device whose pages are wider than
        // they are tall.
        ASSERT_TRUE(chosen.CreateDC(nullptr, setup.GetDeviceName().c_str(), nullptr, setup.GetDevMode()));
        EXPECT_GT(chosen.GetDeviceCaps(HORZRES), chosen.GetDeviceCaps(VERTRES));
    }
    qrt::printing::RemoveFilePrinter("Test Printer");
}

// Copies size bytes into a new movable global block and returns it unlocked. For text, size must
// count the terminating NUL.
HGLOBAL Block(const void* bytes, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

TEST_F(ShellTest, ClipboardCarriesTextAndRegisteredFormats) {
    UINT format = RegisterClipboardFormat("CF_ICONSTATUS");
    ASSERT_NE(format, 0u);
    // A registered format carries raw bytes, so its size is checked exactly on the way back.
    const BYTE record[] = {1, 0, 2, 0, 0xFF};
    // 2 bytes: the x and its NUL.
    HGLOBAL refused = Block("x", 2);
    // Refused because no OpenClipboard came first.
    EXPECT_EQ(SetClipboardData(CF_TEXT, refused), nullptr) << "not open";
    GlobalFree(refused); // still the caller's
    ASSERT_TRUE(OpenClipboard(nullptr));
    // EmptyClipboard drops whatever formats were there before, so exactly 2 remain afterwards.
    ASSERT_TRUE(EmptyClipboard());
    // 19 bytes: 8 for each line, 2 for \r\n and 1 for the NUL.
    ASSERT_NE(SetClipboardData(CF_TEXT, Block("line one\r\nline two", 19)), nullptr);
    ASSERT_NE(SetClipboardData(format, Block(record, sizeof record)), nullptr);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_EQ(CountClipboardFormats(), 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Blocks from GetClipboardData stay the clipboard's, so they are locked and unlocked here but
    // never freed.
    auto* text = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "line one\r\nline two");
    GlobalUnlock(text);
    auto* data = static_cast<HGLOBAL>(GetClipboardData(format));
    ASSERT_EQ(GlobalSize(data), sizeof record);
    EXPECT_EQ(std::memcmp(GlobalLock(data), record, sizeof record), 0);
    GlobalUnlock(data);
    CloseClipboard();
}

// Another program on the same X server takes the clipboard and later ends: what is on offer follows it,
// though the bars' questions at every idle pass are answered without asking the server each time.
QRT_TEST_CHILD(ForeignClipboardOwner) {
    // Forces the X11 platform and the display the parent started, so both children share one X
    // clipboard.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    // From here on this process owns the X selection. The text is served only while the process
    // handles events.
    QGuiApplication::clipboard()->setText("from another program");
    const auto deadline = qrt::test::Deadline(30000);
    // Runs until the reader creates the quit file, at most 30 seconds. Returning then ends this
    // process's ownership of the selection.
    while (!std::filesystem::exists(args.at(1)) && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20); // answers the reader's requests
    return 0;
}

QRT_TEST_CHILD(ClipboardReader) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    // Pumps events in waits of up to 20 ms until done holds or 10 seconds pass, then tests done
    // once more for the result.
    const auto until = [](const std::function<bool()>& done) {
        const auto deadline = qrt::test::Deadline(10000);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    };
    // Exit codes 10 to 15 name the failing step. 10 means text was already on offer before any
    // owner started.
    if (IsClipboardFormatAvailable(CF_TEXT))
        return 10;
    // The reader tells the owner to quit by creating this file. Any old file is removed first, or
    // the owner would quit at once.
    const std::string quit = qrt::test::TestHome() + "/owner-quits";
    std::filesystem::remove(quit);
    // The owner runs alongside the reader on the same display. Its id is kept for WaitChild.
    const int owner = qrt::test::StartChild("ForeignClipboardOwner", {args.at(0), quit});
    // 11: the owner's text never became available.
    if (!until([] { return IsClipboardFormatAvailable(CF_TEXT) != FALSE; }))
        return 11;
    if (!OpenClipboard(nullptr))
        return 12;
    auto* text = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    // A null handle reads as empty, which then fails the comparison with code 13.
    const std::string got = text ? static_cast<const char*>(GlobalLock(text)) : "";
    CloseClipboard();
    if (got != "from another program")
        return 13;
    // Creating the file makes the owner leave its wait and end.
    qrt::test::WriteFile(quit, "");
    if (qrt::test::WaitChild(owner) != 0)
        return 14;
    // Once the owner has ended, nothing should be on offer. The code is 15 if CF_TEXT is still
    // available after the deadline.
    return until([] { return !IsClipboardFormatAvailable(CF_TEXT); }) ? 0 : 15;
}

TEST(ClipboardOnX, WhatIsOnOfferFollowsAnotherProgramsClipboard) {
    // Starts a separate X server for this test. An empty name means no display is available, and
    // the test stops.
    const qrt::test::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    EXPECT_EQ(qrt::test::RunChild("ClipboardReader", {display.Name()}), 0);
}

// A view that takes dropped text.
class CDropView : public CView {
public:
    // Text of the last drop, read as CF_TEXT.
    CString dropped;
    // The point the drop reported, in the coordinates DropAt was given.
    POINT where{};
    DWORD OnDragEnter(COleDataObject* data, DWORD, POINT) override {
        // Only CF_TEXT is taken. Anything else is refused with DROPEFFECT_NONE, which the second
        // drag checks.
        return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    // Answers every move the same way as entry, so the effect stays the same across the whole
    // view.
    DWORD OnDragOver(COleDataObject* data, DWORD keys, POINT point) override {
        return OnDragEnter(data, keys, point);
    }
    BOOL OnDrop(COleDataObject* data, DWORD, POINT point) override {
        // GetGlobalData hands back a block that the receiver frees, which is why GlobalFree
        // follows the copy.
        HGLOBAL block = data->GetGlobalData(CF_TEXT);
        dropped = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
        GlobalFree(block);
        where = point;
        return TRUE;
    }
    // Left empty so that this view, which lives on the stack, is not deleted when its window goes
    // away. CView's own PostNcDestroy deletes the object.
    void PostNcDestroy() override {}
};

TEST_F(ShellTest, DragAndDropBetweenWindowsOfTheSuite) {
    CWnd host;
    // A visible popup hosts the view, and the view fills it, so the drop point 40, 30 lies inside
    // the view.
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    CDropView view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &host, 1));
    COleDropTarget target;
    // Registering makes the view a drop target. It is revoked before the windows are destroyed.
    ASSERT_TRUE(target.Register(&view));

    COleDataSource source;
    // 14 bytes: 13 characters and the NUL.
    source.CacheGlobalData(CF_TEXT, Block("dragged words", 14));
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::DragDrop), [&](ModalWindow& w) {
        EXPECT_TRUE(w.DropAt(view.m_hWnd, POINT{40, 30}));
    });
    // The source allows both copy and move. DoDragDrop returns the effect the target chose, which
    // is copy.
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_COPY);
    EXPECT_EQ(view.dropped, "dragged words");
    EXPECT_EQ(view.where.x, 40);

    // Data the target does not take is refused.
    COleDataSource other;
    // Offers only a format that the view does not take.
    other.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat("CF_OTHER")), Block("z", 1));
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(ModalKind::DragDrop), [&](ModalWindow& w) {
        EXPECT_FALSE(w.DropAt(view.m_hWnd, POINT{5, 5}));
    });
    // DoDragDrop with no arguments still runs the handler queued above. The refused drop gives
    // DROPEFFECT_NONE.
    EXPECT_EQ(other.DoDragDrop(), DROPEFFECT_NONE);
    target.Revoke();
    view.DestroyWindow();
    host.DestroyWindow();
}

TEST_F(ShellTest, HelpOpensTheInstalledPageAtTheTopicAndRecordsEveryRequest) {
    // Requests are kept across calls, so any entries from earlier tests are cleared first.
    qrt::ui::ClearHelpRequests();
    CString opened;
    // Catches the address instead of opening it. The opener is reset to nullptr at the end of the
    // test.
    qrt::ui::SetHelpPageOpener([&](const CString& url) { opened = url; });
    CString helpFile = qrt::test::TestHome() + "/qrtterm.hlp";
    // The page is looked up next to the .hlp file, under the same name with .html.
    std::filesystem::remove(qrt::test::TestHome() + "/qrtterm.html");
    ::WinHelp(nullptr, helpFile.c_str(), HELP_CONTEXT, 1234);
    EXPECT_TRUE(opened.empty()) << "no page installed: nothing opens";
    qrt::test::WriteFile(qrt::test::TestHome() + "/qrtterm.html", "<html></html>");
    ::WinHelp(nullptr, helpFile.c_str(), HELP_CONTEXT, 1234);
    EXPECT_EQ(opened, "file://" + qrt::test::TestHome() + "/qrtterm.html#1234");
    // Both requests are recorded, including the one that opened nothing.
    ASSERT_EQ(qrt::ui::HelpRequests().size(), 2u);
    EXPECT_EQ(qrt::ui::HelpRequests()[0].data, 1234u);
    // The first request found no page, so its page field is empty.
    EXPECT_TRUE(qrt::ui::HelpRequests()[0].page.empty());
    qrt::ui::SetHelpPageOpener(nullptr);
    std::filesystem::remove(qrt::test::TestHome() + "/qrtterm.html");
}

} // namespace

namespace {

// Run as root with another user's environment (sudo -E, su -p), the toolkit's own temporary and runtime
// folders ($TMPDIR/runtime-root without XDG_RUNTIME_DIR) stay out of her folder, the toolkit looks for no
// plug-ins there, and root's home is root's own, for the toolkit and for the programs started.
QRT_TEST_CHILD(ToolkitWithHerEnvironment) {
    // The other user's folder, owned by her user id.
    const std::string hers = args.at(0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Every variable that could lead the toolkit into her folder is pointed at it.
    for (const char* name : {"TMPDIR", "HOME", "QT_PLUGIN_PATH", "XDG_CONFIG_HOME", "QRT_HOME"})
        setenv(name, hers.c_str(), 1);
    // Left unset, so the toolkit has to choose a runtime folder by itself.
    unsetenv("XDG_RUNTIME_DIR");
    // The application starts only after the environment is set, so the toolkit sees her values
    // from its start.
    qrt::ui::EnsureApplication();
    const QString her = QString::fromStdString(hers);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // 10: a temporary or runtime folder lies under hers.
    if (QDir::tempPath().startsWith(her) || runtime.startsWith(her))
        return 10;
    // 11: a plug-in search folder lies under hers.
    for (const QString& folder : QCoreApplication::libraryPaths())
        if (folder.startsWith(her))
            return 11;
    // 12: the home or configuration folder is still taken from her variables.
    if (QStandardPaths::writableLocation(QStandardPaths::HomeLocation).startsWith(her) ||
        QStandardPaths::writableLocation(QStandardPaths::ConfigLocation).startsWith(her))
        return 12;
    const std::string told = args.at(1);
    HANDLE ended = nullptr;
    // The shell writes its own $HOME, with no newline, into the file named by $0, which is told.
    // The file then holds exactly the home the started program was given.
    const CStringArray program = {"/bin/sh", "-c", "printf %s \"$HOME\" > \"$0\"", told};
    // 13: the program did not start, or did not end within the scaled 10 seconds.
    if (LaunchWatchedProgram(program, &ended) != kLaunchStarted ||
        WaitForSingleObject(ended, static_cast<DWORD>(qrt::test::Scaled(10000))) != WAIT_OBJECT_0)
        return 13;
    const struct passwd* root = getpwuid(0);
    // 0 only when the started program saw root's home directory as given by the password database.
    return root && qrt::test::ReadFile(told) == root->pw_dir ? 0 : 14;
}

TEST(Toolkit, RunAsRootItTakesNothingOfAnotherUsersEnvironment) {
    // Only root can make a folder that another user owns.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's folder";
    const std::string hers = qrt::test::TestHome() + "/her-tmp";
    std::filesystem::create_directories(hers);
    // Gives the folder to another user id and opens it to everyone, so the child run as root could
    // write into it if it used it.
    ASSERT_EQ(chown(hers.c_str(), 40002, 40002), 0);
    ASSERT_EQ(chmod(hers.c_str(), 0777), 0);
    const std::string told = qrt::test::TestHome() + "/home-told";
    EXPECT_EQ(qrt::test::RunChild("ToolkitWithHerEnvironment", {hers, told}), 0);
    // The child must leave nothing behind in her folder.
    EXPECT_TRUE(std::filesystem::is_empty(hers));
}

} // namespace
