// Help requests: only the latest are kept; installed pages open at the topic's anchor; what dialogs,
// sheets, menus and frames ask for when Help or F1 is pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include "platform/ProcessLaunch.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/TestSupport.h"

using qrt::ui::ModalWindow;

TEST(Help, OnlyTheLatestRequestsAreKept) {
    qrt::ui::ClearHelpRequests();
    const DWORD table[] = {1001, 0x20000 + 1001, 0, 0};
    for (DWORD i = 0; i < 10 * qrt::ui::kKeptHelpRequests; ++i) {
        ::WinHelp(nullptr, "nowhere.hlp", HELP_CONTEXT, i);
        ::WinHelp(nullptr, "nowhere.hlp", HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(table));
    }
    const auto& kept = qrt::ui::HelpRequests();
    ASSERT_EQ(kept.size(), qrt::ui::kKeptHelpRequests);
    EXPECT_EQ(kept.back().command, static_cast<UINT>(HELP_WM_HELP));
    EXPECT_EQ(kept.back().table, std::vector<DWORD>(std::begin(table), std::end(table)));
    EXPECT_EQ(kept[kept.size() - 2].data, 10 * qrt::ui::kKeptHelpRequests - 1);
    qrt::ui::ClearHelpRequests();
}

// A help page opens at the request's topic, whether the help file is named with its folder or, as a
// program names another's ("QRTTERM.HLP"), without one and in other letter case: then it is the one
// beside the program.
TEST(Help, AnInstalledPageOpensAtTheTopic) {
    const std::string stem = "qrt-help-test-" + std::to_string(::getpid());
    const std::string page = qrt::test::BinaryDir() + "/" + stem + ".html";
    qrt::test::WriteFile(page, "<html></html>");
    std::vector<CString> opened;
    qrt::ui::SetHelpPageOpener([&](const CString& url) { opened.push_back(url); });
    const std::string upper = [&] {
        std::string name = stem + ".HLP";
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        return name;
    }();
    ::WinHelp(nullptr, (qrt::test::BinaryDir() + "/" + stem + ".hlp").c_str(), HELP_CONTEXT, 0x20851);
    ::WinHelp(nullptr, upper.c_str(), HELP_FINDER, 0);
    ::WinHelp(nullptr, "no-such-program.hlp", HELP_CONTEXT, 1);
    qrt::ui::SetHelpPageOpener({});
    std::filesystem::remove(page);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "file://" + page + "#" + std::to_string(0x20851));
    EXPECT_EQ(std::filesystem::path(opened[1].substr(7)).filename(), stem + ".html");
}

// ---------------------------------------------------------------- what windows ask for

namespace {

enum : int {
    IDD_ASKING = 3700,
    IDC_ASKING_FIELD = 3701,
    IDD_ASKING_PAGE = 3710,
    IDD_ASKING_PROC_PAGE = 3711,
    IDC_ASKING_PAGE_FIELD = 3712,
    IDR_ASKING_FRAME = 3720,
    ID_ASKING_COMMAND = 3721,
};

const DialogItem kAskingItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::Edit, IDC_ASKING_FIELD, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
    {DialogControl::PushButton, IDHELP, "&Help"},
};
const DialogTemplate kAsking = MakeDialogTemplate("Asking", 0, 0, 0, kAskingItems);
const DialogItem kAskingPageItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Value:"},
    {DialogControl::Edit, IDC_ASKING_PAGE_FIELD, nullptr, ES_AUTOHSCROLL},
};
const DialogTemplate kAskingPage = MakeDialogTemplate("Page", WS_CHILD, 0, 0, kAskingPageItems);
const MenuItemTemplate kAskingMenuItems[] = {
    {MF_POPUP, 0, "&Tools"},
    {MF_STRING | MF_END, ID_ASKING_COMMAND, "&Measure"},
};
const MenuTemplate kAskingMenu = MakeMenuTemplate(kAskingMenuItems);
const ResourceEntry kAskingEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ASKING), &kAsking, sizeof kAsking},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ASKING_PAGE), &kAskingPage, sizeof kAskingPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ASKING_PROC_PAGE), &kAskingPage, sizeof kAskingPage},
    {RT_MENU, MAKEINTRESOURCE(IDR_ASKING_FRAME), &kAskingMenu, sizeof kAskingMenu},
};

} // namespace
QRT_TEST_RESOURCES(kAskingEntries)
namespace {

void PressF1(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
    QCoreApplication::sendEvent(widget, &up);
}

// The topics asked for since the last clear, as (command, identifier).
std::vector<std::pair<UINT, DWORD_PTR>> Asked() {
    std::vector<std::pair<UINT, DWORD_PTR>> asked;
    for (const qrt::ui::HelpRequest& request : qrt::ui::HelpRequests())
        asked.emplace_back(request.command, request.data);
    return asked;
}

using Topics = std::vector<std::pair<UINT, DWORD_PTR>>;

class HelpAsked : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        qrt::ui::ClearHelpRequests();
    }
};

// In a dialog, F1 on a control does what the Help button does: the dialog's topic.
TEST_F(HelpAsked, F1AndTheHelpButtonOfADialogAskForItsTopic) {
    CDialog dialog(IDD_ASKING);
    qrt::ui::ExpectDialog(IDD_ASKING, [](ModalWindow& w) {
        PressF1(qrt::ui::WidgetOf(w.Item(IDC_ASKING_FIELD)));
        w.Press(IDHELP);
        w.Press(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(Asked(), (Topics{{HELP_CONTEXT, 0x20000 + IDD_ASKING}, {HELP_CONTEXT, 0x20000 + IDD_ASKING}}));
}

// A sheet's Help button and F1 anywhere in it ask for the active page's topic; a page run by a dialog
// procedure is told (PSN_HELP) and its topic is asked for only when the procedure leaves it.
INT_PTR ProcPageTakingHelp(HWND, UINT message, WPARAM, LPARAM lParam) {
    return message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_HELP;
}
INT_PTR ProcPageLeavingHelp(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST_F(HelpAsked, TheSheetsHelpButtonAndF1AskForTheActivePagesTopic) {
    CPropertyPage page(IDD_ASKING_PAGE);
    CPropertySheet sheet("Asking Sheet");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.m_psh.dwFlags & PSH_HASHELP);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Asking Sheet"), [](ModalWindow& w) {
        ASSERT_TRUE(w.IsEnabled(IDHELP));
        w.Press(IDHELP);
        PressF1(qrt::ui::WidgetOf(w.Item(IDC_ASKING_PAGE_FIELD)));
        PressF1(qrt::ui::WidgetOf(w.Item(IDOK)));
        w.Press(IDCANCEL);
    });
    sheet.DoModal();
    const Topics page3(3, {HELP_CONTEXT, 0x20000 + IDD_ASKING_PAGE});
    EXPECT_EQ(Asked(), page3);

    for (DLGPROC proc : {DLGPROC{&ProcPageTakingHelp}, DLGPROC{&ProcPageLeavingHelp}}) {
        qrt::ui::ClearHelpRequests();
        PROPSHEETPAGE description{};
        description.pszTemplate = MAKEINTRESOURCE(IDD_ASKING_PROC_PAGE);
        description.dwFlags = PSP_HASHELP;
        description.pfnDlgProc = proc;
        PROPSHEETHEADER header{};
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP;
        header.pszCaption = "Plain Sheet";
        header.nPages = 1;
        header.ppsp = &description;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Plain Sheet"), [](ModalWindow& w) {
            w.Press(IDHELP);
            PressF1(qrt::ui::WidgetOf(w.Item(IDC_ASKING_PAGE_FIELD)));
            w.Press(IDCANCEL);
        });
        PropertySheet(&header);
        EXPECT_EQ(Asked(), proc == &ProcPageTakingHelp
                               ? Topics{}
                               : Topics(2, {HELP_CONTEXT, 0x20000 + IDD_ASKING_PROC_PAGE}));
    }
}

// F1 in an open menu asks for the highlighted command's topic; F1 in the frame for the frame's.
TEST_F(HelpAsked, F1OnAMenuItemAsksForItsCommandAndInTheFrameForTheFrame) {
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(IDR_ASKING_FRAME, WS_OVERLAPPEDWINDOW));
    frame->m_bAutoMenuEnable = FALSE; // the command has no handler here and stays enabled
    CMenu* tools = frame->GetMenu()->GetSubMenu(0);
    ASSERT_NE(tools, nullptr);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [](ModalWindow& w) {
        auto* menu = qobject_cast<QMenu*>(qrt::ui::WidgetOf(w.Handle()));
        ASSERT_NE(menu, nullptr);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &down);
        PressF1(menu);
    });
    tools->TrackPopupMenu(TPM_RETURNCMD, 10, 10, frame);
    qrt::ui::ProcessPendingEvents();
    frame->SendMessage(WM_HELP, 0, 0);
    frame->DestroyWindow();
    EXPECT_EQ(Asked(), (Topics{{HELP_CONTEXT, 0x10000 + ID_ASKING_COMMAND},
                               {HELP_CONTEXT, 0x20000 + IDR_ASKING_FRAME}}));
}

} // namespace

namespace {

// Opening a page at an anchor goes through a page of its own that forwards there, as the desktop's opener
// drops anchors; when nothing opens it, a box says what Help needs and where the page is.
TEST_F(HelpAsked, ThePageOpensAtItsAnchorOrABoxSaysWhatIsNeeded) {
    const std::string page = qrt::test::TestHome() + "/qrt-opened.html";
    qrt::test::WriteFile(page, "<html></html>");
    std::mutex guard;
    std::vector<CString> targets;
    int answer = kLaunchStarted;
    const ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        std::lock_guard lock(guard);
        targets.push_back(request.argv.empty() ? CString() : request.argv[0]);
        return answer;
    });
    auto opened = [&](std::size_t count) {
        const auto deadline = qrt::test::Deadline(10000);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(guard);
                if (targets.size() >= count)
                    return true;
            }
            qrt::ui::ProcessPendingEvents();
        }
        return false;
    };
    ::WinHelp(nullptr, (qrt::test::TestHome() + "/qrt-opened.hlp").c_str(), HELP_CONTEXT, 0x20851);
    ASSERT_TRUE(opened(1));
    const std::string forwarding = qrt::test::ReadFile(targets[0]);
    EXPECT_NE(forwarding.find("url=file://" + page + "#133201\""), std::string::npos) << forwarding;
    EXPECT_EQ(qrt::ui::HelpRequests().back().url, "file://" + page + "#133201");

    {
        std::lock_guard lock(guard);
        answer = SE_ERR_NOASSOC;
    }
    CString said;
    qrt::ui::ExpectMessageBox(IDOK, &said);
    ::WinHelp(nullptr, (qrt::test::TestHome() + "/qrt-opened.hlp").c_str(), HELP_FINDER, 0);
    ASSERT_TRUE(opened(2));
    EXPECT_EQ(targets[1], "file://" + page) << "the page's top needs no forwarding";
    const auto deadline = qrt::test::Deadline(10000);
    while (said.empty() && std::chrono::steady_clock::now() < deadline) {
        qrt::ui::ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(said.find("web browser"), CString::npos) << said;
    EXPECT_NE(said.find(page), CString::npos) << said;
    SetProcessLauncher(previous);
    std::filesystem::remove(page);
}

} // namespace
