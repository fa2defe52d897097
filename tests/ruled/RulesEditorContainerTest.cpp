// The rules editor as a container of other objects, as a person uses it: Xvfb with openbox, the editor in
// this process, the real qrtterm as the server of an inserted terminal session, and only real X events
// from xdotool. Edit > Insert New Object inserts a session that comes up in place over the rules list; a
// click on the list ends its turn and shows its picture; File > Save keeps it in the rules file, which
// brings it back when opened anew, and a double-click on its picture activates it again.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>

#include "platform/ui/Automation.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/OleObjects.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRuleCategoryView.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

namespace qrt::test {
namespace {

const std::string kArtefacts = QRT_TEST_ARTEFACTS;
constexpr char kSessionType[] = "Quorbis 2007 Terminal Session";

// A rules file of one rule.
std::string RulesFile(const std::string& name) {
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    auto rule = std::make_unique<CActiveRule>();
    rule->FindText = "hello";
    rule->RuleType = RULE_TYPE_BEFORE_PAGES;
    rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
    rule->Appearance.SetToDefault();
    model.Rules.push_back(std::move(rule));
    const std::string path = TestHome() + "/" + name;
    model.ArchiveToFile(path.c_str());
    return path;
}

// The screen's pixels of a window as they are shown.
QImage Grab(CWnd* window) {
    RECT place{};
    window->GetWindowRect(&place);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, place.left, place.top, place.right - place.left, place.bottom - place.top)
        .toImage();
}

// The object's picture stands over the list: its frame, and its title bar in the colour of an object
// whose server runs or not.
bool PictureShown(CRulesEditorCntrItem* item, bool running) {
    CWnd* picture = item->GetPictureWindow();
    if (!picture || !picture->IsWindowVisible())
        return false;
    const QImage shot = Grab(picture);
    if (shot.width() < 100 || shot.height() < 100)
        return false;
    const QColor title = running ? QColor(128, 128, 128) : QColor(0, 0, 128);
    return shot.pixelColor(0, 50) == QColor(0, 0, 0) && shot.pixelColor(shot.width() / 2, 10) == title &&
           shot.pixelColor(shot.width() / 2, shot.height() - 3) == QColor(255, 255, 255);
}

QRT_TEST_CHILD(RulesEditorContainer) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string path = RulesFile("with an object.zzr");
    CRulesEditorApp app;
    app.m_arguments = {path};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CRulesEditorView* view = frame ? frame->GetRulesView() : nullptr;
    QMenuBar* bar = frame ? MenuBarOf(frame) : nullptr;
    if (!view || !bar)
        return 11;
    if (!qrt::test::WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 12;
    if (!qrt::ui::CanEmbedBetweenPrograms())
        return 13;
    // The terminal's first start registers its sessions as objects to insert, as an installer would.
    qrt::ui::InsertableServer session;
    if (!qrt::ui::FindInsertableServer("QRTterm.Document", session))
        qrt::ui::RegisterInsertableServer(qrt::ui::InsertableServer{
            "{9D42B724-BD33-11CE-857E-00608CBA09AE}", "QRTterm.Document", kSessionType, "qrtterm", ".zzt"});
    CRulesEditorDoc* document = frame->GetRulesDocument();
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    // The program's idle time takes in what the object's server saved.
    const auto idle = [&] { app.OnIdle(0); };
    // A click on the list's margin, given again when one that came while the window was settling was lost.
    RECT client{};
    view->GetClientRect(&client);
    POINT margin{3, (client.top + client.bottom) / 2};
    view->ClientToScreen(&margin);
    const auto clickOnList = [&](CRulesEditorCntrItem* item) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ClickAt(QPoint(margin.x, margin.y));
            if (PumpEvents([&] { return !item->IsUIActive(); }, 5000))
                return true;
        }
        return false;
    };

    // The file's rule in the list.
    if (!frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE) ||
        view->GetListCtrl().GetItemCount() != 1)
        return 16;

    // Edit > Insert New Object, the session's type double-clicked in the dialog.
    if (!qrt::test::InsertObjectOfType([&] { return ChooseFromMenu(bar, "&Edit", "Insert &New Object..."); },
                                       kSessionType, nullptr,
                                       [] { Shoot(kArtefacts, "ruled-insert-object"); })) {
        fprintf(stderr, "Edit > Insert New Object did not show the servers to choose from\n");
        return 14;
    }
    if (!PumpEvents([&] { return document->GetItems().size() == 1 && document->GetItems()[0]->IsUIActive(); },
                    30000))
        return 15;
    CRulesEditorCntrItem* item = document->GetItems()[0].get();
    // The session stands at the object's place over the list, leaving the rest of the rules in sight.
    const RECT site = item->GetSiteRect();
    const RECT itemPlace = item->OnGetItemPosition();
    if (site.left != itemPlace.left || site.top != itemPlace.top || site.right != itemPlace.right ||
        site.bottom != itemPlace.bottom)
        fail("the session's site is not at the object's place (" + std::to_string(site.left) + ", " +
             std::to_string(site.top) + ")-(" + std::to_string(site.right) + ", " + std::to_string(site.bottom) +
             ")");
    if (!document->IsModified())
        fail("the inserted object left the rules file unmodified");
    Shoot(kArtefacts, "ruled-object-in-place");
    // Meanwhile the rule keys rest: Delete or Insert reaching the editor's window changes no rule.
    view->SelectRuleRow(0);
    for (const WPARAM key : {WPARAM{VK_DELETE}, WPARAM{VK_INSERT}}) {
        MSG press;
        press.hwnd = view->GetListCtrl().m_hWnd;
        press.message = WM_KEYDOWN;
        press.wParam = key;
        frame->PreTranslateMessage(&press);
    }
    qrt::ui::ProcessPendingEvents();
    if (view->GetListCtrl().GetItemCount() != 1 || !item->IsUIActive())
        fail("Delete or Insert changed the rules while the object was active");

    // A click on the list's margin ends its turn: its picture shows over the list.
    if (!clickOnList(item))
        fail("a click on the list did not end the object's turn");
    if (!PumpEvents([&] { return PictureShown(item, true); }, 10000))
        fail("the object's picture does not show over the list");
    if (!PumpEvents(
            [&] {
                idle();
                return !item->GetData().empty();
            },
            15000))
        fail("what the session saved on its way out did not reach the object");
    Shoot(kArtefacts, "ruled-object-picture");

    // File > Save keeps the object after the rules.
    if (!ChooseFromMenu(bar, "&File", "&Save\tCtrl+S") ||
        !PumpEvents([&] { return !document->IsModified(); }, 10000))
        fail("File > Save did not save the rules file");
    const std::vector<BYTE> saved = item->GetData();
    item->Close();

    // Opened anew (after a new document, so that nothing of the object stays in memory), the file brings
    // the object back as it was saved, its picture over the list.
    if (!ChooseFromMenu(bar, "&File", "&New\tCtrl+N") ||
        !PumpEvents([&] { return document->GetItems().empty(); }, 10000))
        fail("File > New did not empty the document");
    if (!app.OpenDocumentFile(path.c_str()) || document->GetItems().size() != 1)
        return 16;
    item = document->GetItems()[0].get();
    if (item->GetData() != saved || item->GetTypeName() != kSessionType || item->IsRunning())
        fail("the reopened object is not as it was saved");
    if (!PumpEvents([&] { return PictureShown(item, false); }, 10000))
        fail("the reopened object's picture does not show");
    Shoot(kArtefacts, "ruled-object-reopened");

    // A double-click on the picture activates it in place again; a click on the list ends that.
    const RECT place = item->OnGetItemPosition();
    POINT picture{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    view->ClientToScreen(&picture);
    bool active = false;
    for (int attempt = 0; attempt < 3 && !active; ++attempt) {
        Xdo({"mousemove", "--sync", std::to_string(picture.x), std::to_string(picture.y), "click", "--repeat",
             "2", "--delay", "80", "1"});
        active = PumpEvents([&] { return item->IsUIActive() || item->IsRunning(); }, 5000) &&
                 PumpEvents([&] { return item->IsUIActive(); }, 30000);
    }
    if (!active)
        fail("a double-click on the picture did not activate the object");
    Shoot(kArtefacts, "ruled-object-again");
    if (!clickOnList(item))
        fail("a click on the list did not end the object's turn again");
    item->Close();

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorContainer, AnInsertedObjectWorksInPlaceAndStaysInTheRulesFile) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RulesEditorContainer", {desktop.Display()}, 150000), 0);
}

} // namespace
} // namespace qrt::test
