// Documents, views and frames: the message loop with posted messages, idle time and quitting; command
// routing and update-UI; menus and popup menus; bars and their saved state; templates, files and the
// recent-file list; splitters.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CArchive.h"
#include "platform/Resources.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/TestSupport.h"

namespace {

enum : UINT {
    IDR_NOTES = 500,
    ID_NOTES_STAMP = 501,
    ID_NOTES_LOCK = 502,
    ID_NOTES_NEVER = 503,
    ID_NOTES_BAR = 504,
    IDD_NOTES_BAR = 505,
    IDC_NOTES_FIELD = 506,
    IDB_NOTES_STRIP = 507,
    HINT_STAMPED = 6,
};

const MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New\tCtrl+N"},
    {MF_STRING, ID_FILE_SAVE, "&Save"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Notes"},
    {MF_STRING, ID_NOTES_STAMP, "&Stamp"},
    {MF_STRING, ID_NOTES_LOCK, "&Lock"},
    {MF_STRING | MF_END, ID_NOTES_NEVER, "&Never"},
};
const MenuTemplate kMenu = MakeMenuTemplate(kMenuItems);
const UINT kToolButtons[] = {ID_FILE_NEW, ID_FILE_SAVE, 0, ID_NOTES_STAMP};
const ToolBarTemplate kToolBar{16, 15, kToolButtons, std::size(kToolButtons)};
const DialogItem kBarItems[] = {
    {DialogControl::Edit, IDC_NOTES_FIELD, nullptr, ES_AUTOHSCROLL, 2, 2, 80, 12},
};
const DialogTemplate kBar = MakeDialogTemplate(nullptr, WS_CHILD, 90, 16, kBarItems);
const ACCEL kKeys[] = {{FVIRTKEY | FCONTROL, 'N', static_cast<WORD>(ID_FILE_NEW)}};

const ResourceString kStrings[] = {
    {IDR_NOTES, "Notes\nNote\nNote\nNote Files (*.qnt)\n.qnt\nQuorbis.Note\nQuorbis Note"},
    {ID_NOTES_STAMP, "Stamp the note\nStamp"},
    {ID_FILE_SAVE, "Save the note\nSave"},
};

// A toolbar bitmap file of two 16 x 15 pictures (red, blue) on the transparent button-face grey.
std::vector<unsigned char> MakeTwoPictureStrip() {
    const int width = 32, height = 15, stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> file(54 + static_cast<std::size_t>(stride * height), 0);
    auto put = [&](std::size_t at, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<unsigned>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = x % 16 > 2 && x % 16 < 13 && y > 2 && y < 12;
            const unsigned bgr = !inside ? 0xC0C0C0 : x < 16 ? 0x0000FF : 0xFF0000;
            put(54 + static_cast<std::size_t>(y * stride + x * 3), bgr, 3);
        }
    return file;
}
const std::vector<unsigned char> kStrip = MakeTwoPictureStrip();
const ResourceEntry kEntries[] = {
    {RT_MENU, MAKEINTRESOURCE(IDR_NOTES), &kMenu, sizeof kMenu},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_NOTES), &kToolBar, sizeof kToolBar},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_NOTES_BAR), &kBar, sizeof kBar},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_NOTES), kKeys, sizeof kKeys},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_NOTES_STRIP), kStrip.data(), kStrip.size()},
};
} // namespace
QRT_TEST_RESOURCES_WITH_STRINGS(kEntries, kStrings)
namespace {

class CNotesDoc : public CDocument {
    DECLARE_DYNCREATE(CNotesDoc)

public:
    CString m_text;
    BOOL m_locked = FALSE;
    void Serialize(CArchive& archive) override {
        if (archive.IsStoring())
            archive << m_text;
        else
            archive >> m_text;
    }
    void DeleteContents() override { m_text.clear(); }
    void OnStamp() {
        m_text += "*";
        SetModifiedFlag();
        UpdateAllViews(nullptr, HINT_STAMPED);
    }
    void OnLock() { m_locked = !m_locked; }
    void OnUpdateLock(CCmdUI* ui) { ui->SetCheck(m_locked); }

    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNotesDoc, CDocument)
BEGIN_MESSAGE_MAP(CNotesDoc, CDocument)
ON_COMMAND(ID_NOTES_STAMP, OnStamp)
ON_COMMAND(ID_NOTES_LOCK, OnLock)
ON_UPDATE_COMMAND_UI(ID_NOTES_LOCK, OnUpdateLock)
END_MESSAGE_MAP()

class CNotesView : public CView {
    DECLARE_DYNCREATE(CNotesView)

public:
    std::vector<LPARAM> hints;
    int initialUpdates = 0;
    void OnInitialUpdate() override {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
};
IMPLEMENT_DYNCREATE(CNotesView, CView)

class CNotesFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CNotesFrame)

public:
    CToolBar m_toolBar;
    CStatusBar m_statusBar;
    CDialogBar m_dialogBar;

    int OnCreate(LPCREATESTRUCT cs) {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS};
        if (!m_toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
            !m_toolBar.LoadToolBar(IDR_NOTES) || !m_statusBar.Create(this) ||
            !m_statusBar.SetIndicators(indicators, 2) ||
            !m_dialogBar.Create(this, IDD_NOTES_BAR, WS_CHILD | WS_VISIBLE | CBRS_TOP, ID_NOTES_BAR))
            return -1;
        m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
        EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_toolBar);
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNotesFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CNotesFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CNotesApp : public CWinApp {
public:
    CNotesApp() : CWinApp("Notes") {}
    int idleCalls = 0;
    BOOL OnIdle(LONG count) override {
        ++idleCalls;
        return CWinApp::OnIdle(count);
    }
    void OnNew() { OnFileNew(); }

    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNotesApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnNew)
END_MESSAGE_MAP()

using qrt::ui::ModalWindow;

class FrameTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app = std::make_unique<CNotesApp>();
        app->SetRegistryKey("Quorbis Tests");
        // Every test starts with an empty recent-file list.
        for (int i = 1; i <= 4; ++i)
            app->WriteProfileString("Recent File List", ("File" + std::to_string(i)).c_str(), nullptr);
        app->LoadStdProfileSettings(4);
        app->AddDocTemplate(new CSingleDocTemplate(IDR_NOTES, RUNTIME_CLASS(CNotesDoc),
                                                   RUNTIME_CLASS(CNotesFrame), RUNTIME_CLASS(CNotesView)));
    }
    void TearDown() override {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        app.reset();
        UiTest::TearDown();
    }
    CNotesDoc* OpenNew() {
        app->OnFileNew();
        auto* frame = dynamic_cast<CNotesFrame*>(app->m_pMainWnd);
        return frame ? dynamic_cast<CNotesDoc*>(frame->GetActiveDocument()) : nullptr;
    }
    CNotesFrame* Frame() { return dynamic_cast<CNotesFrame*>(app->m_pMainWnd); }
    std::unique_ptr<CNotesApp> app;
};

TEST_F(FrameTest, NewDocumentGetsAFrameViewTitleAndRouting) {
    CNotesDoc* doc = OpenNew();
    ASSERT_NE(doc, nullptr);
    CNotesFrame* frame = Frame();
    auto* view = dynamic_cast<CNotesView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->initialUpdates, 1);
    EXPECT_EQ(frame->GetWindowTextString(), "Note - Notes");
    // A command goes view, document, frame, application: the document has the handler.
    frame->SendMessage(WM_COMMAND, ID_NOTES_STAMP);
    EXPECT_EQ(doc->m_text, "*");
    EXPECT_EQ(view->hints.back(), static_cast<LPARAM>(HINT_STAMPED));
    // The toolbar's button and the accelerator send the same commands.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_NOTES_STAMP, 0), 0);
    EXPECT_EQ(doc->m_text, "**");
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_NOTES_STAMP, 1), 0);
    EXPECT_EQ(doc->m_text, "***");
    MSG key;
    key.hwnd = view->m_hWnd;
    key.message = WM_KEYDOWN;
    key.wParam = 'N';
    EXPECT_FALSE(frame->PreTranslateMessage(&key)) << "Ctrl is not down";
}

TEST_F(FrameTest, MenusAskTheUpdateHandlersAndPopupsAreAnswered) {
    CNotesDoc* doc = OpenNew();
    ASSERT_NE(doc, nullptr);
    CNotesFrame* frame = Frame();
    CMenu* notes = frame->GetMenu()->GetSubMenu(1);
    ASSERT_NE(notes, nullptr);
    doc->m_locked = TRUE;
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(notes->m_hMenu), 1);
    EXPECT_TRUE(notes->GetMenuState(ID_NOTES_LOCK, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(notes->GetMenuState(ID_NOTES_NEVER, MF_BYCOMMAND) & MF_GRAYED) << "no handler: disabled";
    EXPECT_FALSE(notes->GetMenuState(ID_NOTES_STAMP, MF_BYCOMMAND) & MF_GRAYED);

    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_NOTES_STAMP, "&Stamp");
    popup.AppendMenu(MF_STRING | MF_GRAYED, ID_NOTES_NEVER, "&Never");
    CString items;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](ModalWindow& w) {
        items = w.Text();
        EXPECT_FALSE(w.Press(ID_NOTES_NEVER)) << "a grayed item cannot be chosen";
        EXPECT_TRUE(w.Press(ID_NOTES_STAMP));
    });
    EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 10, 10, frame), static_cast<BOOL>(ID_NOTES_STAMP));
    EXPECT_EQ(items, "&Stamp\n&Never");
    // Without TPM_RETURNCMD the command is posted to the owner.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [](ModalWindow& w) { w.Press(ID_NOTES_STAMP); });
    popup.TrackPopupMenu(0, 10, 10, frame);
    CString before = doc->m_text;
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(doc->m_text, before + "*");
}

TEST_F(FrameTest, BarsShowCommandStateAndTheirPlacesAreSavedAndRestored) {
    OpenNew();
    CNotesFrame* frame = Frame();
    frame->ShowWindow(SW_SHOW);
    // Idle time updates the bars: the button of a command without handler is disabled.
    app->OnIdle(0);
    EXPECT_TRUE(frame->m_toolBar.GetButtonStyle(frame->m_toolBar.CommandToIndex(ID_FILE_SAVE)) == TBBS_BUTTON)
        << "the document handles Save";
    EXPECT_EQ(frame->m_statusBar.GetPaneText(0), "Ready");
    frame->SetMessageText(ID_NOTES_STAMP);
    EXPECT_EQ(frame->m_statusBar.GetPaneText(0), "Stamp the note");

    frame->FloatControlBar(&frame->m_toolBar, POINT{300, 200});
    frame->ShowControlBar(&frame->m_dialogBar, FALSE, FALSE);
    frame->SaveBarState("Bars");
    frame->DockControlBar(&frame->m_toolBar, AFX_IDW_DOCKBAR_BOTTOM);
    frame->ShowControlBar(&frame->m_dialogBar, TRUE, FALSE);
    EXPECT_FALSE(frame->GetBarPlace(&frame->m_toolBar).floating);
    frame->LoadBarState("Bars");
    EXPECT_TRUE(frame->GetBarPlace(&frame->m_toolBar).floating);
    EXPECT_EQ(frame->GetBarPlace(&frame->m_toolBar).floatPoint.x, 300);
    EXPECT_FALSE(frame->m_dialogBar.IsVisible());
    // The View menu's bar commands toggle them.
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame->m_statusBar.IsVisible());
    // The dialog bar's field is a control of the frame's commands.
    EXPECT_TRUE(frame->GetControlBar(ID_NOTES_BAR) == &frame->m_dialogBar);
}

TEST_F(FrameTest, ToolBarShowsItsStripsPicturesWithTheTextsAsTips) {
    OpenNew();
    CToolBar& bar = Frame()->m_toolBar;
    // Loaded without a bitmap, the buttons show their texts.
    std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(bar);
    ASSERT_EQ(look.size(), 3u);
    EXPECT_FALSE(look[2].picture);
    EXPECT_EQ(look[2].text, "Stamp");

    EXPECT_FALSE(bar.LoadBitmap(IDB_NOTES_STRIP + 100));
    ASSERT_TRUE(bar.LoadBitmap(IDB_NOTES_STRIP));
    look = qrt::ui::ToolBarLook(bar);
    ASSERT_EQ(look.size(), 3u);
    // The strip's pictures in button order, the text left to the tool tip...
    EXPECT_EQ(look[0].command, static_cast<UINT>(ID_FILE_NEW));
    EXPECT_TRUE(look[0].picture);
    EXPECT_TRUE(look[1].picture);
    EXPECT_EQ(look[1].text, "");
    EXPECT_EQ(look[1].toolTip, "Save");
    // ...and a button past the strip's end keeps its text.
    EXPECT_FALSE(look[2].picture);
    EXPECT_EQ(look[2].text, "Stamp");
    EXPECT_EQ(look[2].toolTip, "Stamp");
    // The pictures stay through a change of the buttons' state.
    bar.SetButtonStyle(0, TBBS_BUTTON | TBBS_DISABLED);
    EXPECT_TRUE(qrt::ui::ToolBarLook(bar)[0].picture);
}

TEST_F(FrameTest, SaveOpenRecentFilesAndTheSavePrompt) {
    CNotesDoc* doc = OpenNew();
    doc->m_text = "hello";
    doc->SetModifiedFlag();
    CString path = qrt::test::TestHome() + "/first.qnt";
    // Save asks for a name in the file dialog, with the template's filter.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](ModalWindow& w) { w.ChooseFiles({qrt::test::TestHome() + "/first"}); });
    Frame()->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    EXPECT_EQ(doc->GetPathName(), path) << "the default extension was added";
    EXPECT_FALSE(doc->IsModified());
    ASSERT_EQ(app->GetRecentFiles().size(), 1u);
    EXPECT_EQ(app->GetRecentFiles().front(), path);

    // Opening the open file again only brings it forward.
    EXPECT_EQ(app->OpenDocumentFile(path.c_str()), doc);

    // A changed document asks before another file replaces it; Cancel keeps it.
    CString second = qrt::test::TestHome() + "/second.qnt";
    doc->m_text = "second text";
    ASSERT_TRUE(doc->OnSaveDocument(second.c_str()));
    doc->m_text = "changed";
    doc->SetModifiedFlag();
    CString prompt;
    qrt::ui::ExpectMessageBox(IDCANCEL, &prompt);
    EXPECT_EQ(app->OpenDocumentFile(second.c_str()), nullptr);
    EXPECT_EQ(prompt, "Save changes to " + path + "?");
    doc->SetModifiedFlag(FALSE);
    ASSERT_EQ(app->OpenDocumentFile(second.c_str()), doc) << "the single document is reused";
    EXPECT_EQ(doc->m_text, "second text");
    EXPECT_EQ(app->GetRecentFiles().front(), second);

    // The recent-file list is kept in the profile as it changes; a file that is gone leaves it.
    app->LoadStdProfileSettings(4);
    ASSERT_EQ(app->GetRecentFiles().size(), 2u);
    EXPECT_EQ(app->GetRecentFiles()[1], path);
    // A recent file chosen and then not opened (Cancel to the save prompt) stays in the list.
    doc->SetModifiedFlag();
    qrt::ui::ExpectMessageBox(IDCANCEL);
    app->OnCmdMsg(ID_FILE_MRU_FILE1 + 1, CN_COMMAND, nullptr);
    EXPECT_EQ(doc->GetPathName(), second);
    ASSERT_EQ(app->GetRecentFiles().size(), 2u);
    doc->SetModifiedFlag(FALSE);
    std::filesystem::remove(path);
    CString failure;
    qrt::ui::ExpectMessageBox(IDOK, &failure);
    app->OnCmdMsg(ID_FILE_MRU_FILE1 + 1, CN_COMMAND, nullptr);
    EXPECT_EQ(failure.substr(0, failure.find('\n')), "Failed to open document.");
    EXPECT_EQ(app->GetRecentFiles(), CStringArray{second});
}

// Closing the main window asks once about a changed document: No closes without saving, Cancel keeps
// the window (the question used to come a second time after No).
TEST_F(FrameTest, ClosingTheWindowAsksOnceAboutAChangedDocument) {
    CNotesDoc* doc = OpenNew();
    ASSERT_NE(doc, nullptr);
    doc->m_text = "changed";
    doc->SetModifiedFlag();
    qrt::ui::ExpectMessageBox(IDCANCEL);
    Frame()->SendMessage(WM_CLOSE);
    ASSERT_NE(Frame(), nullptr) << "Cancel keeps the window";
    EXPECT_TRUE(doc->IsModified());
    CString prompt;
    qrt::ui::ExpectMessageBox(IDNO, &prompt);
    Frame()->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(prompt, "Save changes to Note?");
    EXPECT_EQ(app->m_pMainWnd, nullptr) << "No closes the window";
}

TEST_F(FrameTest, LoopRunsPostedMessagesIdleTimeAndQuits) {
    CWnd target;
    struct Recorder : CWnd {
        std::vector<UINT> seen;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message >= WM_APP)
                seen.push_back(message);
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } recorder;
    ASSERT_TRUE(recorder.CreateEx(0, nullptr, "Recorder", WS_POPUP, RECT{}, nullptr, 0));
    recorder.PostMessage(WM_APP + 1);
    recorder.PostMessage(WM_APP + 2);
    ::PostQuitMessage(7);
    EXPECT_EQ(app->Run(), 7);
    EXPECT_EQ(recorder.seen, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}))
        << "posted messages before the quit";
    recorder.DestroyWindow();
}

TEST_F(FrameTest, SplitterHoldsViewsOfOneDocument) {
    CNotesDoc* doc = OpenNew();
    CNotesFrame* frame = Frame();
    CSplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateStatic(frame, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST + 1));
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    ASSERT_TRUE(splitter.CreateView(0, 0, RUNTIME_CLASS(CNotesView), SIZE{200, 0}, &context));
    ASSERT_TRUE(splitter.CreateView(0, 1, RUNTIME_CLASS(CNotesView), SIZE{100, 0}, &context));
    auto* left = dynamic_cast<CNotesView*>(splitter.GetPane(0, 0));
    auto* right = dynamic_cast<CNotesView*>(splitter.GetPane(0, 1));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(right->GetDocument(), doc);
    doc->UpdateAllViews(left, 42);
    EXPECT_TRUE(left->hints.empty()) << "the sender is not told";
    EXPECT_EQ(right->hints.back(), 42);
    splitter.DestroyWindow();
}

// A class copied from a built-in one keeps that class's widget; one copied from a plain window class keeps
// a plain window, though bars and splitters share its default procedure.
TEST_F(FrameTest, CopiedWindowClassesKeepTheirOwnWidget) {
    OpenNew();
    CNotesFrame* frame = Frame();
    CSplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateStatic(frame, 1, 1, WS_CHILD, AFX_IDW_PANE_FIRST + 2));
    struct Case {
        const char* from;
        const char* name;
        const char* widget; // a Qt class, or NULL for the plain window
    } cases[] = {
        {"AfxFrameOrView", "QrtCopiedView", nullptr},
        {"AfxWnd", "QrtCopiedWnd", nullptr},
        {"Edit", "QrtCopiedEdit", "QLineEdit"},
    };
    for (const Case& c : cases) {
        WNDCLASS windowClass;
        ASSERT_TRUE(GetClassInfo(nullptr, c.from, &windowClass)) << c.from;
        windowClass.lpszClassName = c.name;
        ASSERT_NE(RegisterClass(&windowClass), 0) << c.name;
        HWND window =
            CreateWindowEx(0, c.name, "", WS_CHILD, 0, 0, 40, 20, frame->m_hWnd, 900, nullptr, nullptr);
        ASSERT_NE(window, nullptr) << c.name;
        QWidget* widget = qrt::ui::WidgetOf(window);
        if (c.widget)
            EXPECT_TRUE(widget->inherits(c.widget)) << c.from << ": " << widget->metaObject()->className();
        else
            EXPECT_NE(dynamic_cast<qrt::ui::WindowWidget*>(widget), nullptr)
                << c.from << ": " << widget->metaObject()->className();
        ::DestroyWindow(window);
        EXPECT_TRUE(UnregisterClass(c.name, nullptr));
    }
    splitter.DestroyWindow();
}

} // namespace

namespace {
class CSizeRecorder : public CWnd {
public:
    std::vector<SIZE> sizes;

protected:
    afx_msg void OnSize(UINT, int cx, int cy) { sizes.push_back(SIZE{cx, cy}); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSizeRecorder, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()
} // namespace

// A child laid out while its window is hidden learns its size when the window is shown.
TEST_F(FrameTest, AChildSizedWhileHiddenIsToldItsSizeWhenShown) {
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "AfxWnd", "top", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}, nullptr, 0));
    CSizeRecorder child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, &top, 1));
    child.MoveWindow(0, 0, 120, 80, FALSE);
    top.ShowWindow(SW_SHOW);
    qrt::ui::ProcessPendingEvents();
    ASSERT_FALSE(child.sizes.empty());
    EXPECT_EQ(child.sizes.back().cx, 120);
    EXPECT_EQ(child.sizes.back().cy, 80);
    child.DestroyWindow();
    top.DestroyWindow();
}

namespace {
enum : UINT { ID_FAILING_COMMAND = 601, ID_WORKING_COMMAND = 602 };

// A window whose command fails as a string built from a null pointer does.
class CFailingWindow : public CWnd {
public:
    int worked = 0;

protected:
    afx_msg void OnFail() { throw std::logic_error("basic_string: construction from null (a test's)"); }
    afx_msg void OnWork() { ++worked; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFailingWindow, CWnd)
ON_COMMAND(ID_FAILING_COMMAND, OnFail)
ON_COMMAND(ID_WORKING_COMMAND, OnWork)
END_MESSAGE_MAP()
} // namespace

// A command handler that throws does not end the program: the failure is shown in one box, the command
// counts as handled, and the window goes on working. The same failure again is not shown again.
TEST_F(FrameTest, AFailingCommandIsShownOnceAndTheProgramGoesOn) {
    CFailingWindow window;
    ASSERT_TRUE(
        window.CreateEx(0, "AfxWnd", "failing", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_EQ(window.SendMessage(WM_COMMAND, ID_FAILING_COMMAND), TRUE);
    EXPECT_NE(shown.find("basic_string: construction from null (a test's)"), CString::npos) << shown;
    // Through the message loop, as a menu's command arrives; no box this time (none is expected).
    window.PostMessage(WM_COMMAND, ID_FAILING_COMMAND);
    window.PostMessage(WM_COMMAND, ID_WORKING_COMMAND);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(window.worked, 1);
    window.DestroyWindow();
}

// A second program of the same kind, open beside the test's: it reads the list at its start, opens the
// file args[0] and ends.
QRT_TEST_CHILD(SecondProgramOpensAFile) {
    CNotesApp app;
    app.SetRegistryKey("Quorbis Tests");
    app.LoadStdProfileSettings(4);
    app.AddToRecentFileList(args.at(0).c_str());
    app.ExitInstance();
    return app.GetRecentFiles().empty() ? 1 : 0;
}

// Programs open side by side each add what they open to the list as stored then: the one that ends last
// keeps what the other added meanwhile, also when it opened nothing itself.
TEST_F(FrameTest, RecentFilesOfProgramsOpenSideBySideAreAllKept) {
    const CString first = qrt::test::TestHome() + "/first.qnt";
    const CString second = qrt::test::TestHome() + "/second.qnt";
    ASSERT_EQ(qrt::test::RunChild("SecondProgramOpensAFile", {first}), 0);
    app->ExitInstance(); // opened nothing
    app->LoadStdProfileSettings(4);
    EXPECT_EQ(app->GetRecentFiles(), CStringArray{first});
    ASSERT_EQ(qrt::test::RunChild("SecondProgramOpensAFile", {second}), 0);
    app->AddToRecentFileList(first.c_str()); // its own list, read before the other's add: first alone
    app->ExitInstance();
    app->LoadStdProfileSettings(4);
    EXPECT_EQ(app->GetRecentFiles(), (CStringArray{first, second}));
}

// The File menu shows the list as it is stored when the menu opens: what a program open beside this one
// added meanwhile is there, not this program's older list.
TEST_F(FrameTest, TheRecentFileMenuShowsWhatAProgramBesideItAdded) {
    OpenNew();
    const CString other = qrt::test::TestHome() + "/other.qnt";
    ASSERT_EQ(qrt::test::RunChild("SecondProgramOpensAFile", {other}), 0);
    CMenu* file = Frame()->GetMenu()->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    CString text;
    file->GetMenuString(ID_FILE_MRU_FILE1, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "&1 " + other);
    EXPECT_FALSE(file->GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);
}

// A terminate request from outside is the user's close: unsaved work is asked about and the program
// stays while the question is answered No/Cancel; without unsaved work the window closes.
QRT_TEST_CHILD(TerminateRequestClosesAsTheUserWould) {
    (void)args;
    CNotesApp app;
    app.SetRegistryKey("Quorbis Tests");
    app.AddDocTemplate(new CSingleDocTemplate(IDR_NOTES, RUNTIME_CLASS(CNotesDoc), RUNTIME_CLASS(CNotesFrame),
                                              RUNTIME_CLASS(CNotesView)));
    app.OnFileNew();
    CWnd* frame = app.m_pMainWnd;
    auto* doc =
        frame ? dynamic_cast<CNotesDoc*>(dynamic_cast<CFrameWnd*>(frame)->GetActiveDocument()) : nullptr;
    if (!doc)
        return 1;
    const HWND window = frame->m_hWnd;
    qrt::ui::CloseMainWindowOnTerminate();
    auto pumpUntil = [](const std::function<bool()>& done) {
        const auto deadline = qrt::test::Deadline(10000);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            qrt::ui::ProcessPendingEvents();
        return done();
    };
    doc->OnStamp();
    CString asked;
    qrt::ui::ExpectMessageBox(IDCANCEL, &asked);
    raise(SIGTERM);
    if (!pumpUntil([] { return qrt::ui::PendingScripts() == 0; }))
        return 2;
    qrt::ui::ProcessPendingEvents();
    if (asked.empty() || !::IsWindow(window) || !doc->IsModified())
        return 3;
    // This window did not take the request: it is the program's to take once, as it exits.
    if (!qrt::ui::TakeTerminateRequest() || qrt::ui::TakeTerminateRequest())
        return 6;
    doc->SetModifiedFlag(FALSE);
    raise(SIGTERM);
    if (!pumpUntil([&] { return !::IsWindow(window); }))
        return 4;
    return qrt::ui::AutomationFailures().empty() ? 0 : 5;
}

TEST(TerminationRequest, UnsavedWorkIsAskedAboutAndTheWindowClosesWithoutIt) {
    EXPECT_EQ(qrt::test::RunChild("TerminateRequestClosesAsTheUserWould"), 0);
}

// A program stuck where its loop does not run (args[0] "unread"), or running on after a request ended its
// loops ("ended", a request that found no window): requests (the signal args[1]) keep coming, as from a
// user who sends them again and again. A burst of requests at once does not end it before it could end
// by itself.
QRT_TEST_CHILD(TerminateRequestsToAStuckProgram) {
    const int signal = std::stoi(args.at(1));
    qrt::ui::CloseMainWindowOnTerminate();
    if (args.at(0) == "ended") {
        raise(signal);
        raise(signal);
        const auto deadline = qrt::test::Deadline(10000);
        while (!qrt::ui::IsProgramEnding() && std::chrono::steady_clock::now() < deadline)
            qrt::ui::ProcessPendingEvents();
        if (!qrt::ui::IsProgramEnding())
            return 2;
    }
    // Stuck: nothing of the event loop runs from here on.
    const auto until = qrt::test::Deadline(20000);
    while (std::chrono::steady_clock::now() < until) {
        raise(signal);
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < next) {
        }
    }
    return 3;
}

TEST(TerminationRequest, AFurtherRequestEndsAProgramStuckForSeconds) {
    // Each stop signal has the same backstop.
    const std::pair<const char*, int> cases[] = {
        {"unread", SIGTERM}, {"ended", SIGTERM}, {"unread", SIGHUP}, {"ended", SIGINT}};
    for (const auto& [state, signal] : cases) {
        const auto start = std::chrono::steady_clock::now();
        const int pid =
            qrt::test::StartChild("TerminateRequestsToAStuckProgram", {state, std::to_string(signal)});
        ASSERT_GT(pid, 0);
        int status = 0;
        const auto deadline = qrt::test::Deadline(60000);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << state << ", " << strsignal(signal) << ": "
            << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
        EXPECT_GE(took, std::chrono::seconds(3))
            << state << ", " << strsignal(signal) << ": ended by the first requests";
    }
}
