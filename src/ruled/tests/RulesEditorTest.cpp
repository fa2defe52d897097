// The rules editor driven as a person would, headless: a rules file opened, rules added, edited by
// typing into their cells, moved and deleted through the list and the menu commands, saved and read
// back byte for byte; a session's rules handed over as the terminal hands them and read back as the
// terminal reads them; the clipboard, the default system-wide rules and the save-time page check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <tuple>

#include <unistd.h>

#include <QFileDialog>

#include "keymap/CKeyMapInfo.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/GlobalMemory.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CMainFrame.h"
#include "ruled/CPaneSwitcher.h"
#include "ruled/CRuleCategoryView.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorSrvrItem.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/CformPageDetails.h"
#include "ruled/RulesEditorCommands.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CParseDetails.h"
#include "support/TestSupport.h"
#include "terminal/rules/CRulesEditorLink.h"
#include "utils/RegistryHelpers.h"

namespace qrt::test {
namespace {

using qrt::ui::ModalWindow;

std::string ArtefactPath(const std::string& name) {
    return std::string(QRT_TEST_ARTEFACTS) + "/" + name;
}

std::unique_ptr<CActiveRule> MakeRule(const CString& find, int placement = RULE_TYPE_BEFORE_PAGES,
                                      int actionType = OPERATION_NONE, const CString& action = {}) {
    auto rule = std::make_unique<CActiveRule>();
    rule->FindText = find;
    rule->RuleType = placement;
    rule->ActionType = actionType;
    rule->ActionText = action;
    rule->Comment = "about " + find;
    rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
    rule->Appearance.SetToDefault();
    return rule;
}

class RulesEditor : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        folder = TestHome() + "/rules files";
        std::filesystem::create_directories(folder);
        // Tests that need system-wide rules or the old URL settings write their own; none is left from
        // an earlier test, and the user's copy starts empty rather than as the installation's (which
        // the editor's start copies only where the user has none).
        CString systemWide;
        GetDefaultFileRulesAgent(systemWide);
        std::filesystem::create_directories(std::filesystem::path(systemWide).parent_path());
        CParseDetails none;
        none.ClearRules();
        none.SetToSystemWide(TRUE);
        ASSERT_TRUE(none.ArchiveToFile(systemWide.c_str()));
        for (const char* key :
             {"Common\\URL Parsing\\Search", "Common\\URL Parsing\\Replace", "Common\\URL Parsing"})
            DeleteRegKey(HKEY_CURRENT_USER, key, 1);
    }
    void TearDown() override {
        if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd) {
            if (CRulesEditorDoc* document = Document())
                document->SetModifiedFlag(FALSE);
            app.m_pMainWnd->DestroyWindow();
        }
        qrt::ui::ProcessPendingEvents();
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }

    // A rules file with these rules (no system-wide rules included).
    CString RulesFile(const CString& name, std::vector<std::unique_ptr<CActiveRule>> rules) {
        CParseDetails model;
        model.ClearRules();
        model.SetToSystemWide(FALSE);
        model.SetIfAddSystemAdvanced(FALSE);
        for (auto& rule : rules)
            model.Rules.push_back(std::move(rule));
        const CString path = folder + "/" + name;
        EXPECT_TRUE(model.ArchiveToFile(path.c_str()));
        return path;
    }

    // A rules file with the one rule of its own that takes in the system-wide rules, written to hold the
    // other rule alone.
    CString RulesFileWithSystemRule(const CString& name, std::unique_ptr<CActiveRule> systemRule,
                                    std::unique_ptr<CActiveRule> ownRule) {
        CParseDetails system;
        system.ClearRules();
        system.SetToSystemWide(TRUE);
        system.Rules.push_back(std::move(systemRule));
        CString systemWide;
        GetDefaultFileRulesAgent(systemWide);
        std::filesystem::create_directories(std::filesystem::path(systemWide).parent_path());
        EXPECT_TRUE(system.ArchiveToFile(systemWide.c_str()));
        CParseDetails own;
        own.ClearRules();
        own.SetToSystemWide(FALSE);
        own.SetIfAddSystemAdvanced(TRUE);
        own.Rules.push_back(std::move(ownRule));
        const CString path = folder + "/" + name;
        EXPECT_TRUE(own.ArchiveToFile(path.c_str()));
        return path;
    }

    CMainFrame* Start(const CStringArray& arguments) {
        app.m_arguments = arguments;
        EXPECT_TRUE(app.InitInstance());
        qrt::ui::ProcessPendingEvents();
        return Frame();
    }
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
    CRulesEditorDoc* Document() { return Frame() ? Frame()->GetRulesDocument() : nullptr; }
    CRulesEditorView* List() { return Frame() ? Frame()->GetRulesView() : nullptr; }
    void Command(UINT id) {
        Frame()->SendMessage(WM_COMMAND, id, 0);
        qrt::ui::ProcessPendingEvents();
    }
    // A key pressed on the rules list, and characters typed into the cell editor that opens.
    // As a keyboard sends it: the key, then the character it makes (a letter key in lower case, or the
    // character given).
    void KeyOnList(UINT key, UINT character = 0) {
        const HWND list = List()->GetListCtrl().m_hWnd;
        ::SendMessage(list, WM_KEYDOWN, key, 0);
        if (!character)
            character = key >= 'A' && key <= 'Z'                        ? key - 'A' + 'a'
                        : (key >= '0' && key <= '9') || key == VK_SPACE ? key
                        : key == VK_RETURN                              ? '\r'
                                                                        : 0;
        if (character)
            ::SendMessage(list, WM_CHAR, character, 0);
        qrt::ui::ProcessPendingEvents();
    }
    // Printable characters go in at the caret as the edit control puts a typed one; Tab, Enter and Escape
    // arrive as the characters the editor reads.
    void Type(const CString& text) {
        ASSERT_NE(List()->m_pTextEditor, nullptr);
        CeditSpecial* editor = List()->m_pTextEditor.get();
        const HWND window = editor->m_hWnd;
        for (char ch : text) {
            if (static_cast<unsigned char>(ch) >= 0x20) {
                const char typed[2] = {ch, 0};
                editor->ReplaceSel(typed, TRUE);
            } else {
                ::SendMessage(window, WM_CHAR, static_cast<unsigned char>(ch), 0);
            }
            qrt::ui::ProcessPendingEvents();
        }
    }
    std::vector<CString> Column(int column) {
        std::vector<CString> texts;
        for (int row = 0; row < List()->GetListCtrl().GetItemCount(); ++row)
            texts.push_back(List()->GetListCtrl().GetItemText(row, column));
        return texts;
    }

    CRulesEditorApp app;
    std::string folder;
};

// A named pipe given as the rules file is refused at once with the editor's load message naming it;
// opening it waited for a writer for ever, and no window ever showed.
TEST_F(RulesEditor, ANamedPipeIsRefusedWithTheLoadMessage) {
    const std::string pipe = folder + "/pipe.zzr";
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    app.m_arguments = {pipe};
    app.InitInstance(); // the editor ends after the message, as for any file it cannot read
    EXPECT_NE(shown.find(pipe), CString::npos) << shown;
}

// A rules file opened through a link (as a synced folder is reached) is saved where the link points, the
// link stays, and a private file stays private.
TEST_F(RulesEditor, ASaveThroughALinkWritesTheLinkedFileAndKeepsItsMode) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("linked"));
    const std::string real = RulesFile("real.zzr", std::move(rules));
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    const std::string link = folder + "/link.zzr";
    std::filesystem::create_symlink(real, link);
    struct stat before {};
    ASSERT_EQ(stat(real.c_str(), &before), 0);
    ASSERT_NE(Start({link}), nullptr);
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat after {};
    ASSERT_EQ(stat(real.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the linked file was not saved";
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(real.c_str()));
    ASSERT_EQ(saved.GetNoRules(), 1);
    EXPECT_EQ(saved.Rules[0]->FindText, "linked");
}

TEST_F(RulesEditor, RulesEditedThroughTheListAreSavedAndReadBackTheSame) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("alpha"));
    rules.push_back(MakeRule("beta"));
    rules.push_back(MakeRule("gamma"));
    const CString path = RulesFile("edited rules.zzr", std::move(rules));
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    CRulesEditorDoc* document = Document();
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(app.m_bSessionRules);
    char type[64] = {};
    GetRegValue(HKEY_CLASSES_ROOT, ".zzr", "", REG_SZ, type, sizeof type, 0);
    EXPECT_STREQ(type, "QRTrules.Document");
    // Rules files open with the editor from the desktop.
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string mime = ReadFile(data + "/mime/packages/qrtruled_tests-qrtrules.document.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.zzr\"/>"), std::string::npos) << mime;
    // The first category is chosen and the list shows.
    EXPECT_EQ(document->m_nSelection, CATEGORY_NON_CONDITIONAL_BEFORE);
    EXPECT_TRUE(List()->IsWindowVisible());
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"alpha", "beta", "gamma"}));

    // Insert adds a rule after the focused row; typing in its Find cell opens the editor with the
    // letter typed, Tab stores the text and moves on.
    List()->SelectRuleRow(0);
    Command(ID_RULE_ADD);
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"alpha", "", "beta", "gamma"}));
    List()->m_nCurColumn = COLUMN_FIND;
    KeyOnList('D');
    ASSERT_NE(List()->m_pTextEditor, nullptr);
    EXPECT_TRUE(document->m_bCellEditing);
    Type("elta\t");
    EXPECT_EQ(List()->m_pTextEditor, nullptr);
    EXPECT_FALSE(document->m_bCellEditing);
    EXPECT_EQ(List()->m_nCurColumn, COLUMN_ACTION_TYPE);
    // Lines typed as "9-3" read back as a range from 3 to 9; Escape drops an edit.
    List()->m_nCurColumn = COLUMN_LINES;
    KeyOnList('9');
    Type("-3\r");
    List()->m_nCurColumn = COLUMN_COMMENT;
    KeyOnList(VK_RETURN);
    Type("dropped");
    Type("\x1b");
    EXPECT_EQ(Column(COLUMN_LINES)[1], "3 - 9");
    EXPECT_EQ(Column(COLUMN_COMMENT)[1], "");
    // A click elsewhere in the list ends an open edit and keeps its text.
    KeyOnList(VK_RETURN);
    Type("kept");
    RECT firstRow;
    List()->GetListCtrl().GetItemRect(0, &firstRow, 0);
    ModalWindow view(qrt::ui::ModalKind::Dialog, List()->m_hWnd);
    ASSERT_TRUE(view.Click(1, POINT{40, (firstRow.top + firstRow.bottom) / 2}));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(List()->m_pTextEditor, nullptr);
    EXPECT_EQ(Column(COLUMN_COMMENT)[1], "kept");
    List()->SelectRuleRow(1);

    // Move the new rule up, delete "gamma", save.
    Command(ID_RULE_MOVE_UP);
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"delta", "alpha", "beta", "gamma"}));
    List()->SelectRuleRow(3);
    Command(ID_RULE_DELETE);
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"delta", "alpha", "beta"}));
    EXPECT_TRUE(document->IsModified());
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(document->IsModified());
    // Both toolbars show a picture for every button, the command's text as its tip.
    for (const CToolBar* bar : {&frame->m_wndToolBar, &frame->m_wndRuleBar}) {
        const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*bar);
        EXPECT_EQ(look.size(), bar == &frame->m_wndToolBar ? 6u : 10u);
        for (const qrt::ui::ToolButtonLook& button : look) {
            EXPECT_TRUE(button.picture) << button.command;
            EXPECT_NE(button.toolTip, "") << button.command;
        }
    }
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, ArtefactPath("ruled-main.png").c_str()));

    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(path.c_str()));
    ASSERT_EQ(saved.GetNoRules(), 3);
    EXPECT_EQ(saved.Rules[0]->FindText, "delta");
    EXPECT_EQ(saved.Rules[0]->FirstLine, 3);
    EXPECT_EQ(saved.Rules[0]->LastLine, 9);
    EXPECT_EQ(saved.Rules[0]->ActionType, OPERATION_APPLICATION);
    EXPECT_EQ(saved.Rules[1]->FindText, "alpha");
    EXPECT_EQ(saved.Rules[1]->Comment, "about alpha");
    EXPECT_EQ(saved.Rules[2]->FindText, "beta");

    // Opened again and saved elsewhere, the file is the same byte for byte.
    const std::string first = ReadFile(path);
    ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
    qrt::ui::ProcessPendingEvents();
    const CString again = folder + "/saved again.zzr";
    ASSERT_TRUE(Document()->OnSaveDocument(again.c_str()));
    EXPECT_EQ(ReadFile(again), first);
}

// Any character a key makes starts a cell's edit with it, punctuation and accented letters as letters do;
// the switches take only Space and Enter, and nothing starts on the rule's number.
TEST_F(RulesEditor, EveryCharacterStartsACellEdit) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("x"));
    ASSERT_NE(Start({RulesFile("typed.zzr", std::move(rules))}), nullptr);
    ASSERT_TRUE(Frame()->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    struct Case {
        int column;
        UINT key;
        UINT character;
        const char* editor; // nullptr: no editor opens
    };
    const Case cases[] = {
        {COLUMN_FIND, VK_MULTIPLY, '*', "*"},
        {COLUMN_LINES, VK_SUBTRACT, '-', "-"},
        {COLUMN_ACTION, 0xBC, '<', "<"},
        {COLUMN_COMMENT, 'E', 0xE9, "\xC3\xA9"},
        {COLUMN_ACTIVE, VK_MULTIPLY, '*', nullptr},
        {COLUMN_RULE_NO, 'A', 'a', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        List()->SelectRuleRow(0);
        List()->m_nCurColumn = c.column;
        KeyOnList(c.key, c.character);
        if (!c.editor) {
            EXPECT_EQ(List()->m_pTextEditor, nullptr);
            continue;
        }
        ASSERT_NE(List()->m_pTextEditor, nullptr);
        EXPECT_EQ(List()->m_pTextEditor->GetWindowTextString(), c.editor);
        Type("\x1b");
    }
}

// Started from a shell in the folder that holds the rules file, with its name alone.
QRT_TEST_CHILD(RulesFileNamedRelativeToTheStartFolder) {
    if (chdir(args.at(0).c_str()) != 0)
        return 9;
    qrt::ui::ResetAutomation();
    CRulesEditorApp app;
    app.m_arguments = {args.at(1)};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CRulesEditorDoc* document = frame ? frame->GetRulesDocument() : nullptr;
    const bool opened = document && document->GetPathName() == args.at(0) + "/" + args.at(1);
    const bool quiet = qrt::ui::AutomationFailures().empty();
    if (frame)
        frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return opened && quiet ? 0 : 11;
}

TEST_F(RulesEditor, AFileNamedOnTheCommandLineIsFoundWhereTheEditorWasStarted) {
    RulesFile("named.zzr", {});
    EXPECT_EQ(RunChild("RulesFileNamedRelativeToTheStartFolder", {folder, "named.zzr"}, 60000), 0);
}

// File > Open of a file that is no rules file (a key map, which begins with a small version number as old
// rules files do; a truncated rules file; rules followed by other bytes) is refused naming it, and the open
// document stays as it was: its rules, its object, its file and title, unchanged; a save then writes the
// file it had. (A failed open used to empty the document, and the next save wrote that over the file.)
TEST_F(RulesEditor, AFileThatIsNoRulesFileIsRefusedAndTheOpenDocumentStaysAsItWas) {
    CKeyMapInfo keyMap;
    ASSERT_TRUE(keyMap.OpenDefaults("qrtvt220.dll", "VT220"));
    const CString keyMapPath = folder + "/keys.zzk";
    ASSERT_TRUE(keyMap.SaveToFile(keyMapPath.c_str()));
    const CString path = folder + "/open rules.zzr";
    {
        CParseDetails model;
        model.ClearRules();
        model.SetToSystemWide(FALSE);
        model.SetIfAddSystemAdvanced(FALSE);
        model.Rules.push_back(MakeRule("login:"));
        model.Rules.push_back(MakeRule("password:"));
        CRulesEditorCntrItem item;
        item.SetObject("QRTterm.Document", "Quorbis 2007 Terminal Session", {'z', 'z', 't', 0, 1});
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        model.Serialize(ar);
        ar.WriteCount(1);
        ar.WriteObject(&item);
        ar.Close();
    }
    const std::string bytes = ReadFile(path);
    const CString truncated = folder + "/truncated.zzr";
    WriteFile(truncated, bytes.substr(0, bytes.size() - 9));
    const CString withMore = folder + "/rules and more.zzr";
    WriteFile(withMore, ReadFile(RulesFile("rules.zzr", {})) + "more");

    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    Command(ID_FILE_SAVE);
    const std::string saved = ReadFile(path);
    ASSERT_GT(saved.size(), 100u);
    const CString title = Document()->GetTitle();
    for (const CString& other : {keyMapPath, truncated, withMore}) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](ModalWindow& w) { w.ChooseFiles({other}); });
        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        Command(ID_FILE_OPEN);
        EXPECT_EQ(told.rfind("Failed to open document.", 0), 0u) << told;
        EXPECT_NE(told.find(other), CString::npos) << told;
        EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"login:", "password:"})) << other;
        EXPECT_EQ(Document()->m_rules.GetNoRules(), 2) << other;
        EXPECT_EQ(Document()->GetItems().size(), 1u) << other;
        EXPECT_EQ(Document()->GetPathName(), path);
        EXPECT_EQ(Document()->GetTitle(), title);
        EXPECT_FALSE(Document()->IsModified()) << other;
    }
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFile(path), saved);
}

TEST_F(RulesEditor, ASessionsRulesGoBackToTheSessionAsTheTerminalReadsThem) {
    CParseDetails session;
    session.ClearRules();
    session.IsSessionReference = 1;
    session.SetIfAddSystemAdvanced(FALSE);
    session.Rules.push_back(MakeRule("login:"));
    qrt::term::CRulesEditorLink link;
    CString tempFolder;
    ASSERT_TRUE(link.Create(session, tempFolder));
    CMainFrame* frame = Start({link.GetFileName()});
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(app.m_bSessionRules);
    EXPECT_EQ(Document()->GetTitle(), "Terminal Session");
    EXPECT_EQ(frame->GetWindowTextString().substr(0, 19), "Terminal Session - ");
    EXPECT_FALSE(link.HasChanged());
    const CStringArray& recent = app.GetRecentFiles();
    EXPECT_EQ(std::find(recent.begin(), recent.end(), link.GetFileName()), recent.end());
    // The editor announces its window to the session; opened again, it does so again.
    EXPECT_TRUE(CRulesEditorSrvrItem(Document()).OnDoVerb(CRulesEditorSrvrItem::kVerbOpen));
    // The session form holds rules alone: no object can be inserted among them.
    CCmdUI insert;
    insert.m_nID = ID_OLE_INSERT_NEW;
    insert.DoUpdate(frame, TRUE);
    EXPECT_FALSE(insert.m_bEnabled);

    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"login:"}));
    Command(ID_RULE_ADD_BUTTON);
    List()->m_nCurColumn = COLUMN_FIND;
    KeyOnList('P');
    Type("assword:\t");
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(Document()->IsModified());

    // The terminal sees the save and reads the rules back in the session form.
    EXPECT_TRUE(link.HasChanged());
    CParseDetails reread;
    ASSERT_TRUE(reread.ArchiveFromFile(link.GetFileName().c_str()));
    EXPECT_TRUE(reread.IsSessionReference);
    ASSERT_EQ(reread.GetNoRules(), 2);
    EXPECT_EQ(reread.Rules[0]->FindText, "login:");
    EXPECT_EQ(reread.Rules[1]->FindText, "password:");
    EXPECT_EQ(reread.Rules[1]->ActionType, OPERATION_SEQUENCE);
}

// Each add command makes its kind of rule after the focused one: its action and the default appearance
// of its kind (the document's own here, as it overrides them); the basic rule takes the plain one.
TEST_F(RulesEditor, TheAddCommandsMakeRulesOfTheirKind) {
    const CString path = folder + "/kinds.zzr";
    {
        CParseDetails model;
        model.ClearRules();
        model.SetToSystemWide(FALSE);
        model.SetIfAddSystemAdvanced(FALSE);
        model.SetOverrideDefaultAppearance(TRUE);
        for (int kind = 0; kind < 4; ++kind)
            model.GetDefaultAppearance(kind)->TextStyle = kind + 2;
        model.Rules.push_back(MakeRule("first"));
        ASSERT_TRUE(model.ArchiveToFile(path.c_str()));
    }
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    struct Case {
        UINT command;
        int action;
        int textStyle;
    };
    const Case cases[] = {
        {ID_RULE_ADD, OPERATION_APPLICATION, 0},        {ID_RULE_ADD_BUTTON, OPERATION_SEQUENCE, 2},
        {ID_RULE_ADD_EDIT_FIELD, OPERATION_NONE, 3},    {ID_RULE_ADD_APPLICATION, OPERATION_APPLICATION, 4},
        {ID_RULE_ADD_VISUAL_EFFECT, OPERATION_NONE, 5},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        List()->SelectRuleRow(row);
        Command(c.command);
        ++row;
        ASSERT_EQ(List()->GetListCtrl().GetItemCount(), row + 1);
        EXPECT_EQ(List()->GetListCtrl().GetNextItem(-1, LVNI_FOCUSED), row);
        const std::unique_ptr<CActiveRule> made = List()->GetRuleFromRow(row);
        EXPECT_EQ(made->ActionType, c.action);
        EXPECT_EQ(made->Appearance.TextStyle, c.textStyle);
        EXPECT_EQ(made->RuleID, 0);
        EXPECT_EQ(made->FindText, "");
    }
}

// F6 takes the keyboard from the tree to the pane shown beside it, the rules list's rows or the page
// details' controls, and back.
TEST_F(RulesEditor, F6MovesTheKeyboardBetweenTheTreeAndThePaneShown) {
    CMainFrame* frame = Start({RulesFile("panes.zzr", {})});
    ASSERT_NE(frame, nullptr);
    frame->ActivateFrame(SW_SHOW);
    qrt::ui::ProcessPendingEvents();
    const auto focusIn = [](CWnd* window) {
        for (HWND h = ::GetFocus(); h; h = ::GetParent(h))
            if (h == window->m_hWnd)
                return true;
        return false;
    };
    for (int category : {CATEGORY_CONDITIONAL_BEFORE, CATEGORY_ROOT}) {
        ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(category));
        qrt::ui::ProcessPendingEvents();
        CWnd* shown = category == CATEGORY_ROOT ? static_cast<CWnd*>(frame->GetPaneSwitcher()->m_pPageDetails)
                                                : &List()->GetListCtrl();
        frame->GetCategoryView()->SetFocus();
        frame->SetActiveView(frame->GetCategoryView());
        Command(ID_NEXT_PANE);
        EXPECT_TRUE(focusIn(shown)) << category;
        Command(ID_NEXT_PANE);
        EXPECT_TRUE(focusIn(frame->GetCategoryView())) << category;
    }
}

// Puts a block of bytes on the clipboard under a format, as another program could.
void PutOnClipboard(UINT format, const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_NE(SetClipboardData(format, block), nullptr);
    CloseClipboard();
}

TEST_F(RulesEditor, TheClipboardCarriesCellsAndRulesAndRefusesWhatIsNotRules) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    for (const char* find : {"one", "two", "three", "four"})
        rules.push_back(MakeRule(find));
    CMainFrame* frame = Start({RulesFile("clipboard.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CListCtrl4& list = List()->GetListCtrl();

    // One rule copied while its Find cell is current pastes only that cell onto every selected row.
    List()->SelectRuleRow(0);
    List()->m_nCurColumn = COLUMN_FIND;
    Command(ID_EDIT_COPY);
    for (int row : {1, 2, 3})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(0, 0, LVIS_SELECTED);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"one", "one", "one", "one"}));
    EXPECT_EQ(Column(COLUMN_COMMENT),
              (std::vector<CString>{"about one", "about two", "about three", "about four"}));

    // Two rules always paste whole, before the first selected row.
    List()->SelectRuleRow(2);
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    Command(ID_EDIT_COPY);
    List()->SelectRuleRow(0);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_COMMENT), (std::vector<CString>{"about three", "about four", "about one",
                                                            "about two", "about three", "about four"}));

    // Bytes under the rules' format that are not rules change nothing; text from another program goes
    // into the current cell as one line without control characters.
    const std::vector<CString> before = Column(COLUMN_COMMENT);
    const UINT format = RegisterClipboardFormatActiveRules();
    for (const std::string& garbage :
         {std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8),
          std::string("\xff\xff\xff\x7f\x00\x00\x00\x00\x01\x02", 10),
          std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8), std::string("xy")}) {
        PutOnClipboard(format, garbage);
        List()->SelectRuleRow(1);
        List()->m_nCurColumn = 0;
        EXPECT_FALSE(List()->PasteRuleData(nullptr, DROPEFFECT_COPY));
        COleDataObject data;
        ASSERT_TRUE(data.AttachClipboard());
        EXPECT_FALSE(List()->PasteRuleData(&data, DROPEFFECT_COPY));
    }
    EXPECT_EQ(Column(COLUMN_COMMENT), before);
    PutOnClipboard(CF_TEXT, std::string("first\tline\x07\r\nrm -rf second line") + '\0');
    List()->SelectRuleRow(1);
    List()->m_nCurColumn = COLUMN_COMMENT;
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_COMMENT)[1], "first line");
    // Pasted on a line or column range, text that names none is refused with a word (it read as line 0,
    // the status line); a range goes in.
    struct Pasted {
        int column;
        const char* text;
        const char* kept;
    };
    for (const Pasted& p : {Pasted{COLUMN_LINES, "abc", "*"}, Pasted{COLUMN_COLUMNS, "über", "*"},
                            Pasted{COLUMN_LINES, "2-4", "2-4"}}) {
        PutOnClipboard(CF_TEXT, std::string(p.text) + '\0');
        List()->SelectRuleRow(1);
        List()->m_nCurColumn = p.column;
        CString said;
        const bool refused = std::string(p.text) != p.kept;
        if (refused)
            qrt::ui::ExpectMessageBox(IDOK, &said);
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(Column(p.column)[1], p.kept) << p.text;
        if (refused) {
            EXPECT_NE(said.find(std::string("\"") + p.text + "\" names no"), CString::npos) << said;
        }
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    }
}

// A copied cell's value that has no cell to go into says why, in an empty list and on another column.
TEST_F(RulesEditor, ACopiedCellWithNowhereToGoSaysWhy) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("one"));
    CMainFrame* frame = Start({RulesFile("cell.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    List()->SelectRuleRow(0);
    List()->m_nCurColumn = COLUMN_FIND;
    Command(ID_EDIT_COPY);
    struct Case {
        int category;
        int current;
        const char* said;
    };
    for (const Case& c :
         {Case{CATEGORY_PAGE_SWITCHING, COLUMN_RULE_NO, "no rule that takes it is selected"},
          Case{CATEGORY_CONDITIONAL_BEFORE, COLUMN_COMMENT, "the current cell is a Comment cell"}}) {
        ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(c.category));
        qrt::ui::ProcessPendingEvents();
        List()->m_nCurColumn = c.current;
        CString said;
        qrt::ui::ExpectMessageBox(IDOK, &said);
        Command(ID_EDIT_PASTE);
        EXPECT_NE(said.find("The copied Find value was not pasted"), CString::npos) << said;
        EXPECT_NE(said.find(c.said), CString::npos) << said;
    }
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"one"}));
    EXPECT_EQ(Column(COLUMN_COMMENT), (std::vector<CString>{"about one"}));
}

// Copied system-wide rules carry only their numbers: a list that refuses one names it by what it finds
// and its real action, and a list that takes one makes it a rule of the file's own, switched as it was.
TEST_F(RulesEditor, PastedSystemWideRulesAreNamedByTheirContentAndBecomeTheFilesOwn) {
    CParseDetails system;
    system.ClearRules();
    system.SetToSystemWide(TRUE);
    for (const auto& [id, find, on] :
         {std::tuple{2L, "<P1>ftp://<*U></P1>", 0}, std::tuple{3L, "<P1>telnet://<*U></P1>", 1}}) {
        auto rule = MakeRule(find, RULE_TYPE_BEFORE_PAGES, OPERATION_APPLICATION, "<P1>");
        rule->RuleID = id;
        rule->ActiveState = on;
        system.Rules.push_back(std::move(rule));
    }
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    ASSERT_TRUE(system.ArchiveToFile(systemWide.c_str()));
    CParseDetails own;
    own.ClearRules();
    own.SetToSystemWide(FALSE);
    own.SetIfAddSystemAdvanced(TRUE);
    own.Rules.push_back(MakeRule("mine"));
    const CString path = folder + "/pasted system rules.zzr";
    ASSERT_TRUE(own.ArchiveToFile(path.c_str()));
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CListCtrl4& list = List()->GetListCtrl();
    List()->SelectRuleRow(-1);
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetItemText(row, COLUMN_RULE_NO)[0] == '-')
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    List()->m_nCurColumn = COLUMN_RULE_NO;
    Command(ID_EDIT_COPY);

    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_PAGE_SWITCHING));
    qrt::ui::ProcessPendingEvents();
    CString said;
    qrt::ui::ExpectMessageBox(IDOK, &said);
    Command(ID_EDIT_PASTE);
    EXPECT_NE(said.find("The rule \"<P1>ftp://<*U></P1>\" was not pasted: its action, Application,"),
              CString::npos)
        << said;
    EXPECT_EQ(list.GetItemCount(), 0);

    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_AFTER));
    qrt::ui::ProcessPendingEvents();
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"<P1>ftp://<*U></P1>", "<P1>telnet://<*U></P1>"}));
    EXPECT_EQ(Column(COLUMN_RULE_NO), (std::vector<CString>{"0", "0"}));
    EXPECT_EQ(Column(COLUMN_ACTIVE), (std::vector<CString>{"", ""}));
    EXPECT_EQ(list.GetCellImage(0, COLUMN_ACTIVE), IMAGE_OFF);
    EXPECT_EQ(list.GetCellImage(1, COLUMN_ACTIVE), IMAGE_ON);
    for (int row : {0, 1}) {
        const std::unique_ptr<CActiveRule> rule = List()->GetRuleFromRow(row);
        EXPECT_EQ(rule->ActionType, OPERATION_APPLICATION);
        EXPECT_EQ(rule->ActionText, "<P1>");
        EXPECT_EQ(rule->ActiveState, row);
    }
}

TEST_F(RulesEditor, RulesDraggedWithinTheListMoveAndKeepTheirIds) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    for (const char* find : {"one", "two", "three"})
        rules.push_back(MakeRule(find));
    rules[0]->RuleID = 7;
    rules[2]->RuleID = 9;
    CMainFrame* frame = Start({RulesFile("dragged.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    RECT last;
    view->GetListCtrl().GetItemRect(2, &last, 0);
    // Row 0 dropped on the last row: it goes before it.
    view->SelectRuleRow(0);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::DragDrop), [&](ModalWindow& w) {
        EXPECT_TRUE(w.DropAt(view->m_hWnd, POINT{300, (last.top + last.bottom) / 2}));
    });
    // The list reports the start of a drag; the view runs it.
    NMLISTVIEW begin;
    begin.hdr.hwndFrom = view->GetListCtrl().m_hWnd;
    begin.hdr.idFrom = 1;
    begin.hdr.code = LVN_BEGINDRAG;
    begin.iItem = 0;
    view->SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&begin));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"two", "one", "three"}));
    EXPECT_EQ(Column(COLUMN_RULE_NO), (std::vector<CString>{"0", "7", "9"}));
    EXPECT_EQ(view->m_nDropFeedbackRow, -1);

    // The last row dropped above the first one (on the header) goes first, where the feedback showed it.
    RECT first;
    view->GetListCtrl().GetItemRect(0, &first, 0);
    view->SelectRuleRow(2);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::DragDrop), [&](ModalWindow& w) {
        EXPECT_TRUE(w.DropAt(view->m_hWnd, POINT{300, first.top - 3}));
    });
    begin.iItem = 2;
    view->SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&begin));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"three", "two", "one"}));
}

TEST_F(RulesEditor, ARuleSwitchingToAMissingPageIsSettledBeforeTheSave) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("menu", RULE_TYPE_PAGE_SWITCHING, OPERATION_SWITCH_PAGE_TEMPORARY, "Gone"));
    rules.push_back(MakeRule("help", RULE_TYPE_PAGE_SWITCHING, OPERATION_SWITCH_PAGE_PERMANENT, "Missing"));
    rules.push_back(MakeRule("kept", RULE_TYPE_PAGE_SWITCHING, OPERATION_SWITCH_PAGE_PERMANENT, ""));
    const CString path = RulesFile("switching.zzr", std::move(rules));
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    // From the last rule back: "help" gets no page, "menu" is deleted (Escape deletes too).
    CString question;
    qrt::ui::ExpectDialog(IDD_QUESTION, [&](ModalWindow& w) {
        question = w.GetText(IDC_QUESTION_TEXT);
        EXPECT_EQ(w.Caption(), "Quorbis 2007 Rules Agent Editor");
        EXPECT_FALSE(w.IsVisible(IDC_QUESTION_BUTTON3));
        w.Press(IDC_QUESTION_BUTTON2);
    });
    qrt::ui::ExpectDialog(IDD_QUESTION, [&](ModalWindow& w) { w.Press(IDC_QUESTION_BUTTON1); });
    Document()->SetModifiedFlag(TRUE);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(question.substr(0, 45), "A switching rule has been found that referenc");
    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(path.c_str()));
    ASSERT_EQ(saved.GetNoRules(), 2);
    EXPECT_EQ(saved.Rules[0]->FindText, "help");
    EXPECT_EQ(saved.Rules[0]->ActionText, "");
    EXPECT_EQ(saved.Rules[1]->FindText, "kept");
    // The list shows the rule without a page as "(none)"; a second save asks nothing.
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_PAGE_SWITCHING));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{"(none)", "(none)"}));
    Document()->SetModifiedFlag(TRUE);
    Command(ID_FILE_SAVE);
}

// The program is asked to end (SIGTERM) while a save asks about a rule that switches to a missing page:
// nobody answers, and no rule is deleted or changed on that account; the next save asks again.
QRT_TEST_CHILD(SwitchingRulesStayWhenTheProgramEndsAtTheirQuestion) {
    qrt::ui::ResetAutomation();
    CRulesEditorApp app;
    // The stop ends the loops with the window up: it goes, with all it holds, before the child ends.
    struct ClosedAtTheEnd {
        CRulesEditorApp& app;
        ~ClosedAtTheEnd() {
            if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd)
                app.m_pMainWnd->DestroyWindow();
            qrt::ui::ProcessPendingEvents();
        }
    } closed{app};
    app.m_arguments = {args.at(0)};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CRulesEditorDoc* document = frame ? frame->GetRulesDocument() : nullptr;
    if (!document)
        return 11;
    qrt::ui::ExpectDialog(IDD_QUESTION, [](ModalWindow&) {
        raise(SIGTERM);
        const auto deadline = Deadline(10000);
        while (!qrt::ui::IsProgramEnding() && std::chrono::steady_clock::now() < deadline)
            qrt::ui::ProcessPendingEvents();
    });
    document->SetModifiedFlag(TRUE);
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
    if (!qrt::ui::IsProgramEnding())
        return 12;
    CParseDetails saved;
    if (!saved.ArchiveFromFile(args.at(0).c_str()) || saved.GetNoRules() != 2)
        return 13;
    return saved.Rules[0]->ActionText == "Gone" && saved.Rules[1]->ActionText == "Missing" ? 0 : 14;
}

TEST_F(RulesEditor, SwitchingRulesStayWhenTheProgramEndsAtTheirQuestion) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("menu", RULE_TYPE_PAGE_SWITCHING, OPERATION_SWITCH_PAGE_TEMPORARY, "Gone"));
    rules.push_back(MakeRule("help", RULE_TYPE_PAGE_SWITCHING, OPERATION_SWITCH_PAGE_PERMANENT, "Missing"));
    const CString path = RulesFile("switching-ending.zzr", std::move(rules));
    EXPECT_EQ(RunChild("SwitchingRulesStayWhenTheProgramEndsAtTheirQuestion", {path}, 60000), 0);
}

TEST_F(RulesEditor, TheDefaultSystemWideRulesReplaceTheDocument) {
    CMainFrame* frame = Start({});
    ASSERT_NE(frame, nullptr);
    CRulesEditorDoc* document = Document();
    document->SetModifiedFlag(TRUE);
    // Cancelling the save question changes nothing.
    qrt::ui::ExpectMessageBox(IDCANCEL);
    Command(ID_TOOLS_BUILD_SYSTEM_WIDE);
    EXPECT_EQ(document->m_rules.GetNoRules(), 0);
    qrt::ui::ExpectMessageBox(IDNO);
    Command(ID_TOOLS_BUILD_SYSTEM_WIDE);
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    EXPECT_EQ(document->GetPathName(), systemWide);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(document->IsSystemWide());
    ASSERT_EQ(document->m_rules.GetNoRules(), 19);
    ASSERT_EQ(document->m_rules.Pages.size(), 1u);
    std::vector<int> ids;
    std::vector<int> active;
    std::vector<int> caseSensitive;
    for (const auto& rule : document->m_rules.Rules) {
        ids.push_back(rule->RuleID);
        if (rule->ActiveState)
            active.push_back(rule->RuleID);
        if (rule->CaseSensitive)
            caseSensitive.push_back(rule->RuleID);
        EXPECT_EQ(rule->FirstLine == -1, rule->RuleID != 17) << rule->RuleID;
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(active, (std::vector<int>{8, 13}));
    EXPECT_EQ(caseSensitive, (std::vector<int>{14}));
    EXPECT_EQ(document->m_rules.Rules[11]->FindText, "<P1><*DS1>@<*DS1></P1>");
    ASSERT_NE(document->m_rules.DefinableTokens[0], nullptr);
    EXPECT_EQ(document->m_rules.DefinableTokens[0]->GetTitle(), "E-mail characters");
    // The sample appearances build on each other: C is B without reverse, in text style 1.
    const CAttributeMap& c = document->m_rules.Rules[17]->Appearance;
    EXPECT_EQ(c.TextStyle, 1);
    EXPECT_EQ(c.ForegroundColour, 0x800000u);
    EXPECT_EQ(c.Invisible, 0);
    EXPECT_EQ(document->m_rules.Rules[18]->Appearance.Underline, 1);
    // The rules' numbers stand beside the system-wide file's mark, 10 and more too.
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(List()->GetListCtrl().GetCellImage(0, COLUMN_RULE_NO), IMAGE_SYSTEM_FILE);
    EXPECT_GE(List()->GetListCtrl().GetColumnWidth(COLUMN_RULE_NO), 40);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, ArtefactPath("ruled-system-wide.png").c_str()));
    // Saved there, the file opens as the system-wide rules.
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(std::filesystem::exists(systemWide));
    CParseDetails reread;
    ASSERT_TRUE(reread.ReadSystemWideFile());
    EXPECT_EQ(reread.GetNoRules(), 19);
    // The installation ships exactly these rules, but for the next new rule's id, which every new set
    // draws afresh (bytes 8 to 11).
    CString installation;
    GetInstallationDirectory(&installation);
    const auto withoutNextId = [](std::string bytes) {
        if (bytes.size() >= 12)
            bytes.replace(8, 4, 4, '\0');
        return bytes;
    };
    EXPECT_EQ(withoutNextId(ReadFile(installation + "SysWide.zzr")), withoutNextId(ReadFile(systemWide)))
        << "src/rules/data/SysWide.zzr is not what this command makes; the command's is " << systemWide;
}

// The older URL-parsing settings that the editor offers to upgrade.
void WriteOldUrlSettings() {
    const DWORD on = 1;
    ASSERT_TRUE(
        SetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", "http://", REG_DWORD, &on, sizeof on, 1));
    const DWORD off = 0;
    ASSERT_TRUE(
        SetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", "ftp://", REG_DWORD, &off, sizeof off, 1));
    const char search[] = "ticket <P1><*#></P1>";
    const char replace[] = "http://tickets/<P1>";
    ASSERT_TRUE(
        SetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing\\Search", "0", REG_SZ, search, sizeof search, 1));
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing\\Replace", "0", REG_SZ, replace,
                            sizeof replace, 1));
}

bool OldUrlSettingsPresent() {
    DWORD value = 0;
    return GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", "http://", REG_DWORD, &value, sizeof value,
                       1) != 0;
}

TEST_F(RulesEditor, OldUrlSettingsAreKeptWhenTheirBackupCannotBeWritten) {
    WriteOldUrlSettings();
    CString installation;
    GetInstallationDirectory(&installation);
    // A folder in the backup's place: the backup cannot be written.
    const std::string backup = installation + "Backup.zzr";
    std::filesystem::remove_all(backup);
    std::filesystem::create_directories(backup);
    qrt::ui::ExpectDialog(IDD_UPGRADE_RULES, [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Quorbis 2007 Upgrade Conversion");
        EXPECT_EQ(w.GetCheck(IDC_UPGRADE_NEW), 1);
        EXPECT_EQ(w.GetCheck(IDC_UPGRADE_BACKUP), 1);
        // Leaving it for later clears and disables the backup; another method brings the choice back.
        w.SetCheck(IDC_UPGRADE_LATER, 1);
        EXPECT_EQ(w.GetCheck(IDC_UPGRADE_BACKUP), 0);
        EXPECT_FALSE(w.IsEnabled(IDC_UPGRADE_BACKUP));
        w.SetCheck(IDC_UPGRADE_CONVERT, 1);
        EXPECT_EQ(w.GetCheck(IDC_UPGRADE_BACKUP), 1);
        EXPECT_TRUE(w.IsEnabled(IDC_UPGRADE_BACKUP));
        EXPECT_FALSE(w.Press(IDCANCEL));
        EXPECT_TRUE(w.IsOpen());
        w.Press(IDOK);
    });
    qrt::ui::ExpectMessageBox(IDOK); // the backup failed
    qrt::ui::ExpectMessageBox(IDNO); // the converted rules are replaced by the conversion again
    CMainFrame* frame = Start({});
    std::filesystem::remove_all(backup);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(OldUrlSettingsPresent());
    CRulesEditorDoc* document = Document();
    ASSERT_EQ(document->m_rules.GetNoRules(), 9);
    EXPECT_EQ(document->m_rules.Rules[0]->ActiveState, 1);
    EXPECT_EQ(document->m_rules.Rules[2]->ActiveState, 0);
    EXPECT_EQ(document->m_rules.Rules[8]->FindText, "ticket <P1><*#></P1>");
    EXPECT_EQ(document->m_rules.Rules[8]->ActionText, "http://tickets/<P1>");
    EXPECT_EQ(document->m_rules.Rules[8]->Comment, "Custom Rule");
}

TEST_F(RulesEditor, ANewSetOfSystemWideRulesEndsTheUpgradeOffer) {
    WriteOldUrlSettings();
    qrt::ui::ExpectDialog(IDD_UPGRADE_RULES, [&](ModalWindow& w) {
        w.SetCheck(IDC_UPGRADE_BACKUP, 0);
        w.Press(IDOK);
    });
    Start({"/setup"});
    EXPECT_TRUE(app.m_bSetupRun);
    EXPECT_FALSE(OldUrlSettingsPresent());
    // A setup run saves the new rules and ends without showing the editor.
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(systemWide.c_str()));
    EXPECT_EQ(saved.GetNoRules(), 19);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(RulesEditor, TokenCommandsWriteTheRuleLanguageAtTheCaret) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("x"));
    CMainFrame* frame = Start({RulesFile("tokens.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    List()->SelectRuleRow(0);
    List()->m_nCurColumn = COLUMN_FIND;
    KeyOnList(VK_RETURN);
    ASSERT_NE(List()->m_pTextEditor, nullptr);
    CeditSpecial& editor = *List()->m_pTextEditor;
    struct Case {
        int column;
        const char* text;
        int start;
        int end;
        UINT command;
        const char* result;
        int caret;
    };
    const Case cases[] = {
        {5, "<P1>a</P1> <P3>b</P3> word", 22, 26, ID_TOKEN_PARAMETER, "<P1>a</P1> <P3>b</P3> <P4>word</P4>",
         35},
        {7, "<P1> <P3>", 9, 9, ID_TOKEN_PARAMETER, "<P1> <P3><P4>", 13},
        {5, "", 0, 0, ID_TOKEN_ATTRIBUTES_EQUAL, "<AT=></AT>", 4},
        {5, "a word", 2, 6, ID_TOKEN_FOREGROUND_FIRST + 4, "a <FG=4>word</FG>", 12},
        {5, "ab", 1, 1, ID_TOKEN_ANY_CHARACTERS_EXCEPT, "a<*!>b", 4},
        {5, "[x]", 0, 1, ID_TOKEN_NO_HIGHLIGHT, "<NH>[</NH>x]", 10},
        {5, "", 0, 0, ID_TOKEN_HTTPS, "https://", 8},
        {7, "", 0, 0, ID_TOKEN_SYSTEM_WILDCARD_BASE + 3, "<*DS3>", 6},
        {7, "", 0, 0, ID_TOKEN_ESCAPE, "\\E", 2},
        {3, "4 - 5", 0, 0, ID_TOKEN_ANY_NUMBER, "*", 1},
        // Beyond ASCII the edit counts characters, the text is UTF-8: the selection is taken whole.
        {5, "Fündé€中", 0, 7, ID_TOKEN_PARAMETER, "<P1>Fündé€中</P1>", 16},
        {5, "über € word", 7, 11, ID_TOKEN_FOREGROUND_FIRST + 4, "über € <FG=4>word</FG>", 17},
        {5, "a ü€", 2, 4, ID_TOKEN_BACKGROUND_FIRST + 1, "a <BG=1>ü€</BG>", 10},
        {5, "😀 x", 3, 4, ID_TOKEN_NO_HIGHLIGHT, "😀 <NH>x</NH>", 13},
    };
    for (const Case& c : cases) {
        editor.m_nColumn = c.column;
        editor.SetWindowText(c.text);
        editor.SetSel(c.start, c.end);
        editor.InsertToken(c.command);
        int start = 0;
        int end = 0;
        editor.GetSel(start, end);
        EXPECT_EQ(editor.GetWindowTextString(), c.result) << c.command;
        EXPECT_EQ(end, c.caret) << c.command;
    }
    // Which menu a cell offers, by column, action type and whether parameters are allowed.
    struct Menu {
        int column;
        int actionType;
        BOOL noParameters;
        int position;
    };
    const Menu menus[] = {{3, 0, FALSE, 0}, {4, 0, FALSE, 6},  {5, 0, FALSE, 1},  {10, 0, FALSE, 5},
                          {7, 1, FALSE, 2}, {7, 1, TRUE, 7},   {7, 2, TRUE, 8},   {7, 9, FALSE, 11},
                          {7, 0, TRUE, -1}, {7, 4, FALSE, -1}, {7, 7, FALSE, -1}, {7, 10, FALSE, -1}};
    for (const Menu& m : menus) {
        editor.m_nColumn = m.column;
        editor.m_nActionType = m.actionType;
        editor.m_bNoParameters = m.noParameters;
        EXPECT_EQ(editor.MenuPosition(), m.position) << m.column << " " << m.actionType;
    }
    // The find menu offers its tokens; a document without definable tokens says so.
    editor.m_nColumn = 5;
    editor.m_nActionType = 0;
    editor.m_bNoParameters = FALSE;
    editor.SetWindowText("host");
    editor.SetSel(0, 4);
    CString items;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](ModalWindow& w) {
        items = w.Text();
        w.Press(ID_TOKEN_PARAMETER);
    });
    editor.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor.m_hWnd), MAKELPARAM(5, 5));
    qrt::ui::ProcessPendingEvents();
    EXPECT_NE(items.find("Wildcard Tokens"), CString::npos) << items;
    EXPECT_NE(items.find("Parameter Token"), CString::npos) << items;
    EXPECT_EQ(editor.GetWindowTextString(), "<P1>host</P1>");
    // Undo takes the token back; with nothing to take back it is greyed.
    const auto chooseUndo = [&] {
        bool chosen = false;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](ModalWindow& w) {
            chosen = w.Press(ID_TOKEN_UNDO);
            if (!chosen)
                w.End(0);
        });
        editor.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor.m_hWnd), MAKELPARAM(5, 5));
        qrt::ui::ProcessPendingEvents();
        return chosen;
    };
    EXPECT_TRUE(chooseUndo());
    EXPECT_EQ(editor.GetWindowTextString(), "host");
    editor.SetWindowText("fresh");
    EXPECT_FALSE(chooseUndo());
    EXPECT_EQ(editor.GetWindowTextString(), "fresh");
}

TEST_F(RulesEditor, PagesAreAddedAndDeletedThroughTheTree) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("to menus", RULE_TYPE_PAGE_SWITCHING, OPERATION_SWITCH_PAGE_PERMANENT, "Menus"));
    CMainFrame* frame = Start({RulesFile("pages.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    CRuleCategoryView* tree = frame->GetCategoryView();
    CRulesEditorDoc* document = Document();
    // A name that a top-level item already has is refused and asked again.
    CString refused;
    qrt::ui::ExpectDialog(22420, [](ModalWindow& w) {
        w.SetText(1028, "Common Rules");
        w.Press(IDOK);
    });
    qrt::ui::ExpectMessageBox(IDOK, &refused);
    qrt::ui::ExpectDialog(22420, [](ModalWindow& w) {
        w.SetText(1028, "Menus");
        w.Press(IDOK);
    });
    Command(ID_PAGE_ADD);
    EXPECT_EQ(refused, "A page already exists with that name.");
    ASSERT_NE(document->m_rules.FindPageData("Menus"), nullptr);
    EXPECT_EQ(document->m_nSelection, CATEGORY_PAGE_NON_CONDITIONAL);
    EXPECT_EQ(document->m_strSelectedPage, "Menus");
    EXPECT_TRUE(document->IsModified());
    Command(ID_RULE_ADD);
    EXPECT_EQ(List()->GetListCtrl().GetItemCount(), 1);

    // The page node shows the page details; the root binds the first page, whose overwrite switch is off.
    ASSERT_TRUE(tree->SelectCategory(CATEGORY_PAGE, "Menus"));
    qrt::ui::ProcessPendingEvents();
    CformPageDetails* details = frame->GetPaneSwitcher()->m_pPageDetails;
    EXPECT_TRUE(details->IsWindowVisible());
    EXPECT_FALSE(List()->IsWindowVisible());
    EXPECT_EQ(details->m_pPage, document->m_rules.FindPageData("Menus"));
    EXPECT_TRUE(details->GetDlgItem(IDC_OVERRIDE)->IsWindowEnabled());
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, ArtefactPath("ruled-page-details.png").c_str()));
    ASSERT_TRUE(tree->SelectCategory(CATEGORY_ROOT));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(details->m_pPage, document->m_rules.Pages[0].get());
    EXPECT_FALSE(details->GetDlgItem(IDC_OVERRIDE)->IsWindowEnabled());

    // Deleting the page takes its rules and asks about the rule that switched to it.
    ASSERT_TRUE(tree->SelectCategory(CATEGORY_PAGE_CONDITIONAL, "Menus"));
    qrt::ui::ProcessPendingEvents();
    qrt::ui::ExpectMessageBox(IDYES);
    qrt::ui::ExpectDialog(IDD_QUESTION, [](ModalWindow& w) { w.Press(IDC_QUESTION_BUTTON1); });
    Command(ID_PAGE_DELETE);
    EXPECT_EQ(document->m_rules.FindPageData("Menus"), nullptr);
    EXPECT_EQ(tree->FindTopLevel("Menus"), nullptr);
    EXPECT_EQ(document->m_rules.GetNoRules(), 0);
}

TEST_F(RulesEditor, ThePropertySheetShowsTheFileAndAppliesOnlyOnOk) {
    CMainFrame* frame = Start({RulesFile("properties.zzr", {})});
    ASSERT_NE(frame, nullptr);
    CRulesEditorDoc* document = Document();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Rule File Properties"), [&](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_FILE_TYPE), "Session Rules");
        EXPECT_NE(w.GetText(IDC_FILE_PATH).find("properties.zzr"), CString::npos);
        EXPECT_FALSE(w.IsVisible(IDC_EMBED));
        EXPECT_FALSE(w.IsEnabled(IDC_MERGE_TOP));
        w.SetCheck(IDC_INCLUDE_SYSTEM, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_MERGE_TOP));
        w.SelectPage(1);
        EXPECT_EQ(w.ItemCount(IDC_TOOLTIP_TYPES), 7);
        // "Sequence" takes its tooltip from the comment; its line changes in place and stays chosen.
        int sequence = -1;
        for (int i = 0; i < w.ItemCount(IDC_TOOLTIP_TYPES); ++i)
            if (w.ItemText(IDC_TOOLTIP_TYPES, i).substr(0, 9) == "Sequence\t")
                sequence = i;
        ASSERT_GE(sequence, 0);
        w.Select(IDC_TOOLTIP_TYPES, sequence);
        w.SelectText(IDC_TOOLTIP_SOURCE, "Comment Field");
        EXPECT_EQ(w.ItemText(IDC_TOOLTIP_TYPES, sequence), "Sequence\tComment Field");
        EXPECT_EQ(w.Selection(IDC_TOOLTIP_TYPES), sequence);
        w.SaveImage(ArtefactPath("ruled-properties-tooltips.png").c_str());
        w.SelectPage(2);
        // A click on a switch of the options tree toggles it.
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(IDC_ADVANCED_TREE)));
        ASSERT_NE(tree, nullptr);
        std::vector<CString> labels;
        for (HTREEITEM section = tree->GetRootItem(); section; section = tree->GetNextSiblingItem(section)) {
            labels.push_back(tree->GetItemText(section));
            for (HTREEITEM item = tree->GetChildItem(section); item; item = tree->GetNextSiblingItem(item)) {
                labels.push_back(tree->GetItemText(item));
                if (tree->GetItemText(item) == "Sticky Face-Lifting") {
                    RECT rect;
                    ASSERT_TRUE(tree->GetItemRect(item, &rect, TRUE));
                    w.Click(IDC_ADVANCED_TREE,
                            POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
                }
            }
        }
        EXPECT_EQ(labels,
                  (std::vector<CString>{"Behavior", "Single Pass Face-Lifting", "Sticky Face-Lifting",
                                        "Show screen updates during Smart Cursor actions",
                                        "Perform Face-Lifting as a background task", "Compatibility",
                                        "The first terminal line is line one, top status line is zero"}));
        w.SaveImage(ArtefactPath("ruled-properties.png").c_str());
        w.Press(IDOK);
    });
    Command(ID_FILE_PROPERTIES);
    EXPECT_EQ(document->m_rules.ToolTipSource[OPERATION_SEQUENCE], 2);
    EXPECT_TRUE(document->m_rules.GetIfAddSystemAdvanced());
    EXPECT_FALSE(document->m_rules.GetFaceLiftImmediate());
    EXPECT_EQ(document->m_rules.StickyFaceLifting, 0);
    EXPECT_TRUE(document->IsModified());
    // Cancel changes nothing.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Rule File Properties"), [&](ModalWindow& w) {
        w.SetCheck(IDC_ENABLE_RULES, 0);
        w.Press(IDCANCEL);
    });
    Command(ID_FILE_PROPERTIES);
    EXPECT_TRUE(document->m_rules.GetIfActiveChecking());

    // The system-wide file offers none of its switches; OK marks it changed only when an option changed.
    qrt::ui::ExpectMessageBox(IDNO);
    Command(ID_TOOLS_BUILD_SYSTEM_WIDE);
    Command(ID_FILE_SAVE);
    ASSERT_FALSE(document->IsModified());
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Rule File Properties"), [&](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_FILE_TYPE), "System Wide Rules");
        EXPECT_FALSE(w.IsEnabled(IDC_ENABLE_RULES));
        EXPECT_FALSE(w.IsEnabled(IDC_INCLUDE_SYSTEM));
        w.Press(IDOK);
    });
    Command(ID_FILE_PROPERTIES);
    EXPECT_FALSE(document->IsModified());
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Rule File Properties"), [&](ModalWindow& w) {
        w.SelectPage(1);
        w.Select(IDC_TOOLTIP_TYPES, 0);
        w.SelectText(IDC_TOOLTIP_SOURCE,
                     w.GetText(IDC_TOOLTIP_SOURCE) == "Disabled" ? "Action Field" : "Disabled");
        w.Press(IDOK);
    });
    Command(ID_FILE_PROPERTIES);
    EXPECT_TRUE(document->IsModified()) << "a changed tooltip source of the system-wide file would be lost";
}

TEST_F(RulesEditor, TheActionTypeChoiceOffersConfigureForDialogActions) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("alert", RULE_TYPE_BEFORE_PAGES, OPERATION_APPLICATION, "xdg-open"));
    CMainFrame* frame = Start({RulesFile("choices.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    auto choose = [&](const CString& name) {
        view->m_nCurColumn = COLUMN_ACTION_TYPE;
        KeyOnList(VK_SPACE);
        ASSERT_NE(view->m_pChoiceEditor, nullptr);
        CeditComboSpecial& choice = *view->m_pChoiceEditor;
        EXPECT_EQ(choice.GetCount(), 7);
        choice.SetCurSel(choice.FindStringExact(-1, name.c_str()));
        ::SendMessage(choice.m_hWnd, WM_CHAR, '\r', 0);
        qrt::ui::ProcessPendingEvents();
        EXPECT_EQ(view->m_pChoiceEditor, nullptr);
    };
    choose("Message Box");
    EXPECT_EQ(Column(COLUMN_ACTION_TYPE), (std::vector<CString>{"Message Box"}));
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{"Configure..."}));
    choose("None");
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{""}));
    std::unique_ptr<CActiveRule> rule = view->GetRuleFromRow(0);
    EXPECT_EQ(rule->ActionType, OPERATION_NONE);
    EXPECT_EQ(rule->ActionText, "");
}

TEST_F(RulesEditor, ASystemWideRuleIsShownWithItsStateAndOnlyItsSwitchChanges) {
    auto on = MakeRule("www.");
    on->RuleID = 8;
    on->ActiveState = 1;
    const CString path = RulesFileWithSystemRule("with system rules.zzr", std::move(on), MakeRule("mine"));

    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    ASSERT_EQ(view->GetListCtrl().GetItemCount(), 2);
    int systemRow = view->GetListCtrl().GetItemText(0, COLUMN_RULE_NO) == "-8" ? 0 : 1;
    ASSERT_EQ(view->GetListCtrl().GetItemText(systemRow, COLUMN_RULE_NO), "-8");
    EXPECT_EQ(view->GetListCtrl().GetItemText(systemRow, COLUMN_ACTIVE), "ON in System");
    EXPECT_EQ(view->GetListCtrl().GetCellImage(systemRow, COLUMN_ACTIVE), IMAGE_SYSTEM_ON);
    // The switch cycles off, on, as in the system-wide rules; other cells take no edits.
    view->SelectRuleRow(systemRow);
    view->m_nCurColumn = COLUMN_ACTIVE;
    const int cycle[] = {IMAGE_OFF, IMAGE_ON, IMAGE_SYSTEM_ON};
    for (int image : cycle) {
        KeyOnList(VK_SPACE);
        EXPECT_EQ(view->GetListCtrl().GetCellImage(systemRow, COLUMN_ACTIVE), image);
    }
    view->m_nCurColumn = COLUMN_FIND;
    KeyOnList('A');
    EXPECT_EQ(view->m_pTextEditor, nullptr);
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, ArtefactPath("ruled-system-rule.png").c_str()));
}

// A selected row is told from the others also while the keyboard is elsewhere (the tree, after choosing
// the category): a system-wide rule's row is drawn grey, as the selection was then.
TEST_F(RulesEditor, ASelectedSystemWideRowIsToldFromTheOthersWithoutTheFocus) {
    auto on = MakeRule("www.");
    on->RuleID = 8;
    on->ActiveState = 1;
    CMainFrame* frame =
        Start({RulesFileWithSystemRule("selected system rule.zzr", std::move(on), MakeRule("mine"))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    CListCtrl4& list = view->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 2);
    const int systemRow = list.GetItemText(0, COLUMN_RULE_NO) == "-8" ? 0 : 1;
    // The colour the row's Find cell is filled with, drawn as the list draws it.
    auto findCellColour = [&](int row) {
        RECT rect;
        EXPECT_TRUE(list.GetItemRect(row, &rect, 0));
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        CDC dc;
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        EXPECT_TRUE(bitmap.CreateBitmap(width, height, 1, 32, nullptr));
        dc.SelectObject(&bitmap);
        DRAWITEMSTRUCT item{};
        item.itemID = static_cast<UINT>(row);
        item.hDC = dc.GetSafeHdc();
        item.rcItem = RECT{0, 0, width, height};
        view->DrawRow(&item);
        int x = 0;
        for (int column = 0; column < COLUMN_FIND; ++column)
            x += list.GetColumnWidth(column);
        return dc.GetPixel(x + list.GetColumnWidth(COLUMN_FIND) - 3, 2);
    };
    frame->GetCategoryView()->SetFocus();
    view->SelectRuleRow(-1);
    view->m_nCurColumn = 0;
    const COLORREF unselected = findCellColour(systemRow);
    list.SetItemState(systemRow, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_NE(findCellColour(systemRow), unselected);
    EXPECT_NE(findCellColour(systemRow), findCellColour(1 - systemRow)) << "nor like a row of the file's own";
}

TEST_F(RulesEditor, LineNumbersShiftTogetherAndAnyStaysAny) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    for (int line : {0, 3, -1}) {
        auto rule = MakeRule("line");
        rule->FirstLine = line;
        rule->LastLine = line == -1 ? -1 : line + 2;
        rules.push_back(std::move(rule));
    }
    CMainFrame* frame = Start({RulesFile("lines.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    CParseDetails& model = Document()->m_rules;
    auto lines = [&] {
        std::vector<std::pair<int, int>> all;
        for (const auto& rule : model.Rules)
            all.emplace_back(rule->FirstLine, rule->LastLine);
        return all;
    };
    Command(ID_LINES_ADD_ONE);
    EXPECT_EQ(lines(), (std::vector<std::pair<int, int>>{{1, 3}, {4, 6}, {-1, -1}}));
    Command(ID_LINES_SUBTRACT_ONE);
    // Line 0 now: the question comes first; No leaves everything.
    qrt::ui::ExpectMessageBox(IDNO);
    Command(ID_LINES_SUBTRACT_ONE);
    EXPECT_EQ(lines(), (std::vector<std::pair<int, int>>{{0, 2}, {3, 5}, {-1, -1}}));
    qrt::ui::ExpectMessageBox(IDYES);
    Command(ID_LINES_SUBTRACT_ONE);
    EXPECT_EQ(lines(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 4}, {-1, -1}}));
}

// A system-wide rule's row shows that rule's lines whatever its reference holds: only a line 0 of the
// document's own rules, which the subtraction would lose, is asked about.
TEST_F(RulesEditor, SubtractingAsksOnlyAboutARuleOfItsOwnAtLineZero) {
    auto any = MakeRule("www.");
    any->RuleID = 8;
    auto mine = MakeRule("mine");
    mine->FirstLine = 1;
    mine->LastLine = 4;
    const CString path =
        RulesFileWithSystemRule("lines with system rules.zzr", std::move(any), std::move(mine));

    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    const auto select = [&](int category) {
        EXPECT_TRUE(frame->GetCategoryView()->SelectCategory(category));
        qrt::ui::ProcessPendingEvents();
    };
    const auto shown = [&] {
        CString lines;
        for (int row = 0; row < List()->GetListCtrl().GetItemCount(); ++row)
            lines += "[" + List()->GetListCtrl().GetItemText(row, COLUMN_LINES) + "]";
        return lines;
    };
    select(CATEGORY_CONDITIONAL_BEFORE);
    const CString before = shown();
    ASSERT_TRUE(before == "[1 - 4][*]" || before == "[*][1 - 4]") << before;
    // The reference keeps lines of its own that its row never shows (rows of another category are
    // shown meanwhile, so none is stored over them).
    select(CATEGORY_CONDITIONAL_AFTER);
    for (const auto& rule : Document()->m_rules.Rules)
        if (rule->RuleID == -8)
            rule->FirstLine = rule->LastLine = 0;
    Command(ID_LINES_SUBTRACT_ONE);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << "a question came";
    select(CATEGORY_CONDITIONAL_BEFORE);
    const CString after = before == "[1 - 4][*]" ? "[0 - 3][*]" : "[*][0 - 3]";
    EXPECT_EQ(shown(), after);
    CString asked;
    qrt::ui::ExpectMessageBox(IDNO, &asked);
    Command(ID_LINES_SUBTRACT_ONE);
    EXPECT_NE(asked.find("line number of zero"), CString::npos);
    EXPECT_EQ(shown(), after);
}

TEST_F(RulesEditor, ClosingAChangedSessionAsksToUpdateIt) {
    CParseDetails session;
    session.ClearRules();
    session.IsSessionReference = 1;
    qrt::term::CRulesEditorLink link;
    CString tempFolder;
    ASSERT_TRUE(link.Create(session, tempFolder));
    CMainFrame* frame = Start({link.GetFileName()});
    ASSERT_NE(frame, nullptr);
    Command(ID_RULE_ADD);
    ASSERT_TRUE(Document()->IsModified());
    CString asked;
    qrt::ui::ExpectMessageBox(IDCANCEL, &asked);
    frame->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(asked, "Update Terminal Session?");
    ASSERT_NE(app.m_pMainWnd->m_hWnd, nullptr);
    qrt::ui::ExpectMessageBox(IDYES);
    frame->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(link.HasChanged());
    CParseDetails reread;
    ASSERT_TRUE(reread.ArchiveFromFile(link.GetFileName().c_str()));
    EXPECT_EQ(reread.GetNoRules(), 1);
}

// Cells opened and left as they were change nothing: the session's editor then ends without asking.
TEST_F(RulesEditor, ClosingASessionWhoseCellsWereOnlyOpenedAsksNothing) {
    CParseDetails session;
    session.ClearRules();
    session.IsSessionReference = 1;
    session.Rules.push_back(MakeRule("session rule"));
    qrt::term::CRulesEditorLink link;
    CString tempFolder;
    ASSERT_TRUE(link.Create(session, tempFolder));
    CMainFrame* frame = Start({link.GetFileName()});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    List()->SelectRuleRow(0);
    for (const char* end : {"\r", "\x1b"}) {
        List()->m_nCurColumn = COLUMN_COMMENT;
        KeyOnList(VK_RETURN);
        ASSERT_NE(List()->m_pTextEditor, nullptr);
        Type(end);
        EXPECT_FALSE(Document()->IsModified()) << "ended with " << static_cast<int>(end[0]);
    }
    frame->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << "asked about rules nobody changed";
    EXPECT_FALSE(link.HasChanged());
}

TEST_F(RulesEditor, ASessionComesToReferToTheFileItsRulesAreSavedAsOrOpenedFrom) {
    CParseDetails session;
    session.ClearRules();
    session.IsSessionReference = 1;
    session.SetIfAddSystemAdvanced(FALSE);
    session.Rules.push_back(MakeRule("session rule"));
    qrt::term::CRulesEditorLink link;
    CString tempFolder;
    ASSERT_TRUE(link.Create(session, tempFolder));
    CMainFrame* frame = Start({link.GetFileName()});
    ASSERT_NE(frame, nullptr);

    // Save As writes the rules to the new file; the session file stays the document and refers to it.
    const CString savedAs = folder + "/session copy.zzr";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](ModalWindow& w) { w.ChooseFiles({savedAs}); });
    Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(Document()->GetTitle(), "Terminal Session");
    EXPECT_EQ(Document()->GetPathName(), link.GetFileName());
    EXPECT_TRUE(link.HasChanged());
    CParseDetails reference;
    ASSERT_TRUE(reference.ArchiveFromFile(link.GetFileName().c_str()));
    EXPECT_TRUE(reference.GetIfFilename());
    EXPECT_EQ(reference.GetFilename(), savedAs);
    ASSERT_EQ(reference.GetNoRules(), 1);
    EXPECT_EQ(reference.Rules[0]->FindText, "session rule");

    // Opening another rules file keeps the one window; the session's rules now come from that file.
    std::vector<std::unique_ptr<CActiveRule>> other;
    other.push_back(MakeRule("from the other file"));
    const CString otherPath = RulesFile("other.zzr", std::move(other));
    EXPECT_EQ(app.OpenDocumentFile(otherPath.c_str()), nullptr);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(app.m_pMainWnd, frame);
    EXPECT_TRUE(Document()->IsModified());
    EXPECT_EQ(Document()->m_rules.GetFilename(), otherPath);
    ASSERT_EQ(Document()->m_rules.GetNoRules(), 1);
    EXPECT_EQ(Document()->m_rules.Rules[0]->FindText, "from the other file");

    // A file that does not read as rules is refused; the session keeps its rules and its reference.
    const CString truncated = folder + "/truncated other.zzr";
    WriteFile(truncated, ReadFile(otherPath).substr(0, 40));
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    EXPECT_EQ(app.OpenDocumentFile(truncated.c_str()), nullptr);
    EXPECT_NE(told.find(truncated), CString::npos) << told;
    EXPECT_EQ(Document()->m_rules.GetFilename(), otherPath);
    ASSERT_EQ(Document()->m_rules.GetNoRules(), 1);
    EXPECT_EQ(Document()->m_rules.Rules[0]->FindText, "from the other file");
}

// A session that referred to a rules file ends under its editor: the editor edits that file from then on
// (not modified, since the file holds the rules), saves it as a plain rules file, and the session's
// hand-off file goes. (A session that held its rules itself leaves them untitled and unsaved: the
// real-window test of the terminal's end shows that.)
TEST_F(RulesEditor, AnEditorWhoseSessionEndedEditsTheFileTheSessionReferredTo) {
    const CString referred = folder + "/referred.zzr";
    CParseDetails session;
    session.ClearRules();
    session.IsSessionReference = 1;
    session.SetIfAddSystemAdvanced(FALSE);
    session.SetIfFilename(TRUE);
    session.SetFilename(referred);
    session.Rules.push_back(MakeRule("from the file"));
    qrt::term::CRulesEditorLink link;
    CString tempFolder;
    ASSERT_TRUE(link.Create(session, tempFolder));
    const CString handOff = link.GetFileName();
    link.KeepFile(); // the terminal that made it is gone
    ASSERT_NE(Start({handOff}), nullptr);
    ASSERT_TRUE(app.m_bSessionRules);

    Document()->LeaveSession();
    EXPECT_FALSE(app.m_bSessionRules);
    EXPECT_EQ(Document()->GetPathName(), referred);
    EXPECT_EQ(Document()->GetTitle(), "referred.zzr");
    EXPECT_FALSE(Document()->IsModified());
    EXPECT_FALSE(std::filesystem::exists(handOff));

    Document()->m_rules.Rules.push_back(MakeRule("added after"));
    Document()->SetModifiedFlag(TRUE);
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(Document()->IsModified());
    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(referred.c_str()));
    EXPECT_FALSE(saved.IsSessionReference);
    std::vector<CString> finds;
    for (const auto& rule : saved.Rules)
        finds.push_back(rule->FindText);
    EXPECT_EQ(finds, (std::vector<CString>{"from the file", "added after"}));
}

// The save dialogs of a session's rules, and of a session that ended holding its rules itself, start in
// the personal folder: never in the private temporary folder of the hand-off file (nor in the folder the
// last dialog showed, which was that one), which the end of the desktop session empties.
TEST_F(RulesEditor, ASessionsRulesAreNeverOfferedTheFolderOfTheHandOffFile) {
    CParseDetails session;
    session.ClearRules();
    session.IsSessionReference = 1;
    session.SetIfAddSystemAdvanced(FALSE);
    session.Rules.push_back(MakeRule("held by the session"));
    qrt::term::CRulesEditorLink link;
    CString tempFolder;
    ASSERT_TRUE(link.Create(session, tempFolder));
    ASSERT_NE(Start({link.GetFileName()}), nullptr);
    ASSERT_FALSE(app.m_strPersonalFolder.empty());
    const auto offered = [&](UINT command) {
        std::string shown;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog), [&](ModalWindow& w) {
            if (auto* dialog = qobject_cast<QFileDialog*>(qrt::ui::WidgetOf(w.Handle())))
                shown = std::filesystem::weakly_canonical(dialog->directory().absolutePath().toStdString());
            w.End(IDCANCEL);
        });
        Command(command);
        return shown;
    };
    const std::string personal = std::filesystem::weakly_canonical(app.m_strPersonalFolder.c_str());
    EXPECT_EQ(offered(ID_FILE_SAVE_COPY_AS), personal) << "while the session lives";
    Document()->LeaveSession();
    EXPECT_EQ(offered(ID_FILE_SAVE), personal) << "once it has ended";
    link.KeepFile(); // the editor deleted it as the session ended
}

TEST_F(RulesEditor, ASwitchingRuleChoosesItsPageFromTheDocumentsPages) {
    CParseDetails model;
    model.ClearRules();
    model.SetIfAddSystemAdvanced(FALSE);
    auto page = std::make_unique<CActiveRulePage>();
    page->SetPageTitle("Menus");
    model.Pages.push_back(std::move(page));
    model.Rules.push_back(MakeRule("plain"));
    const CString path = folder + "/switching pages.zzr";
    ASSERT_TRUE(model.ArchiveToFile(path.c_str()));
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_PAGE_SWITCHING));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    EXPECT_EQ(view->GetListCtrl().GetColumnCount(), kRuleColumnCount);
    Command(ID_RULE_ADD);
    ASSERT_EQ(Column(COLUMN_ACTION_TYPE), (std::vector<CString>{"Switch Page Temporary"}));
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{"(none)"}));
    view->m_nCurColumn = COLUMN_ACTION;
    KeyOnList(VK_RETURN);
    ASSERT_NE(view->m_pChoiceEditor, nullptr);
    CeditComboSpecial& pages = *view->m_pChoiceEditor;
    ASSERT_EQ(pages.GetCount(), 2);
    pages.SetCurSel(1);
    ::SendMessage(pages.m_hWnd, WM_CHAR, '\t', 0);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{"Menus"}));
    // A switching rule copied and pasted among the switching rules is added.
    view->SelectRuleRow(0);
    view->m_nCurColumn = 0;
    Command(ID_EDIT_COPY);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{"Menus", "Menus"}));
    // A conditional rule pasted among the switching rules is refused, and says why; the other way too.
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    view->SelectRuleRow(0);
    view->m_nCurColumn = 0;
    Command(ID_EDIT_COPY);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_PAGE_SWITCHING));
    qrt::ui::ProcessPendingEvents();
    CString said;
    qrt::ui::ExpectMessageBox(IDOK, &said);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_ACTION), (std::vector<CString>{"Menus", "Menus"}));
    EXPECT_EQ(said,
              "The rule \"plain\" was not pasted: its action, None, does not switch pages, and the Page "
              "Switching list holds only rules that do.");
    // Both switching rules copied: the first is named by its place, and the one after it is said too.
    view->SelectRuleRow(0);
    view->GetListCtrl().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    Command(ID_EDIT_COPY);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    qrt::ui::ExpectMessageBox(IDOK, &said);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"plain"}));
    EXPECT_EQ(said,
              "The rule #1 was not pasted: its action, Switch Page Temporary, switches pages, which only "
              "the rules of the Page Switching list do. The rules copied after it were not pasted either.");
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    Command(ID_FILE_SAVE);
    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(path.c_str()));
    ASSERT_EQ(saved.GetNoRules(), 3);
    EXPECT_EQ(saved.Rules[0]->RuleType, RULE_TYPE_PAGE_SWITCHING);
    EXPECT_EQ(saved.Rules[0]->ActionType, OPERATION_SWITCH_PAGE_TEMPORARY);
    EXPECT_EQ(saved.Rules[0]->ActionText, "Menus");
    EXPECT_EQ(saved.Rules[2]->FindText, "plain");
}

TEST_F(RulesEditor, TheServerItemAnswersTheContainersCommands) {
    CMainFrame* frame = Start({RulesFile("served.zzr", {})});
    ASSERT_NE(frame, nullptr);
    CRulesEditorSrvrItem item(Document());
    SIZE size{};
    EXPECT_TRUE(item.OnGetExtent(CRulesEditorSrvrItem::kAspectContent, size));
    EXPECT_EQ(size.cx, 15000);
    EXPECT_EQ(size.cy, 5000);
    EXPECT_FALSE(item.OnGetExtent(2, size));
    // The open verb announces the window only for a session's rules.
    EXPECT_FALSE(item.OnDoVerb(CRulesEditorSrvrItem::kVerbOpen));
    const GUID other{};
    EXPECT_EQ(item.OnExecOleCmd(&other, CRulesEditorSrvrItem::OLECMDID_HIDETOOLBARS), E_NOTIMPL);
    EXPECT_EQ(item.OnExecOleCmd(nullptr, 99), E_NOTIMPL);
    EXPECT_EQ(item.OnExecOleCmd(nullptr, CRulesEditorSrvrItem::OLECMDID_ENABLE_INTERACTION), S_OK);
    ASSERT_TRUE(frame->m_wndRuleBar.IsVisible());
    EXPECT_EQ(item.OnExecOleCmd(nullptr, CRulesEditorSrvrItem::OLECMDID_HIDETOOLBARS), S_OK);
    EXPECT_FALSE(frame->m_wndToolBar.IsVisible());
    EXPECT_FALSE(frame->m_wndRuleBar.IsVisible());
}

// A rules file may hold objects after its rules, as the editor writes them: they come back with the file,
// are written again with it, and leave the rules readable as the terminal reads them. The object's
// picture, as the editor draws it for a container, shows the first object small at its upper left.
TEST_F(RulesEditor, ObjectsAfterTheRulesComeBackWithTheFileAndMakeItsPicture) {
    const CString path = folder + "/with object.zzr";
    {
        CParseDetails model;
        model.ClearRules();
        model.SetToSystemWide(FALSE);
        model.SetIfAddSystemAdvanced(FALSE);
        model.Rules.push_back(MakeRule("login:"));
        CRulesEditorCntrItem item;
        item.SetObject("QRTterm.Document", "Quorbis 2007 Terminal Session", {'z', 'z', 't', 0, 1});
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        model.Serialize(ar);
        ar.WriteCount(1);
        ar.WriteObject(&item);
        ar.Close();
    }
    CMainFrame* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    const auto expectOneObject = [&] {
        ASSERT_EQ(Document()->GetItems().size(), 1u);
        const CRulesEditorCntrItem& item = *Document()->GetItems().front();
        EXPECT_EQ(item.GetProgId(), "QRTterm.Document");
        EXPECT_EQ(item.GetTypeName(), "Quorbis 2007 Terminal Session");
        EXPECT_EQ(item.GetData(), (std::vector<BYTE>{'z', 'z', 't', 0, 1}));
        EXPECT_FALSE(item.IsRunning());
    };
    expectOneObject();
    EXPECT_TRUE(Document()->GetItems().front()->GetPictureWindow() != nullptr);
    CCmdUI insert;
    insert.m_nID = ID_OLE_INSERT_NEW;
    insert.DoUpdate(frame, TRUE);
    EXPECT_TRUE(insert.m_bEnabled);

    // Saved under another name and opened again, the object is there once more.
    const CString copy = folder + "/saved with object.zzr";
    EXPECT_TRUE(Document()->OnSaveDocument(copy.c_str()));
    CParseDetails asTheTerminalReads;
    ASSERT_TRUE(asTheTerminalReads.ArchiveFromFile(copy.c_str()));
    ASSERT_EQ(asTheTerminalReads.Rules.size(), 1u);
    EXPECT_EQ(asTheTerminalReads.Rules.front()->FindText, "login:");
    ASSERT_NE(app.OpenDocumentFile(copy.c_str()), nullptr);
    expectOneObject();

    // The picture: the object's navy title bar at the upper left, nothing of the rules elsewhere.
    const CString bytes = CRulesEditorSrvrItem(Document()).GetPicture();
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPackedBitmap(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
    const SIZE size = picture.GetSize();
    EXPECT_EQ(size.cx, 566);
    EXPECT_EQ(size.cy, 188);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SelectObject(&picture);
    EXPECT_EQ(dc.GetPixel(100, 8), RGB(0, 0, 128));
    EXPECT_EQ(dc.GetPixel(400, 100), RGB(255, 255, 255));

    // A file without objects makes no picture, and ends with its rules.
    const CString plain = RulesFile("plain.zzr", {});
    ASSERT_NE(app.OpenDocumentFile(plain.c_str()), nullptr);
    EXPECT_TRUE(Document()->GetItems().empty());
    EXPECT_TRUE(CRulesEditorSrvrItem(Document()).GetPicture().empty());
    const CString resaved = folder + "/plain again.zzr";
    EXPECT_TRUE(Document()->OnSaveDocument(resaved.c_str()));
    CParseDetails reread;
    ASSERT_TRUE(reread.ArchiveFromFile(resaved.c_str()));
    EXPECT_EQ(ReadFile(resaved).size(), ReadFile(plain).size());
}

// An object whose server is not registered is not inserted, and the user is told.
TEST_F(RulesEditor, AnObjectWhoseServerCannotStartIsNotInserted) {
    ASSERT_NE(Start({RulesFile("insert.zzr", {})}), nullptr);
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    EXPECT_FALSE(Document()->InsertObject("No.Such.Server", "Nothing", List()));
    EXPECT_EQ(told, "Failed to create object.  Make sure the object is entered in the system registry.");
    EXPECT_TRUE(Document()->GetItems().empty());
    EXPECT_FALSE(Document()->IsModified());
}

// Open as an embedded object in a window of its own (no container to edit in place in), the editor has the
// object's File menu: Update saves into the object's file, Save Copy As into another, which the object does
// not become.
TEST_F(RulesEditor, AnEmbeddedObjectsOwnWindowUpdatesItAndSavesCopies) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("embedded rule"));
    const CString object = RulesFile("object.zzr", std::move(rules));
    CMainFrame* frame = Start({qrt::ui::kEmbeddingSwitch, "qrtole.no-such-container", object});
    ASSERT_NE(frame, nullptr);
    HMENU menu = ::GetMenu(frame->m_hWnd);
    ASSERT_NE(menu, nullptr);
    HMENU file = ::GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    std::vector<UINT> commands;
    for (int i = 0; i < ::GetMenuItemCount(file); ++i)
        commands.push_back(::GetMenuItemID(file, i));
    EXPECT_EQ(commands,
              (std::vector<UINT>{ID_FILE_UPDATE, ID_FILE_SAVE_COPY_AS, ID_FILE_PROPERTIES, 0, ID_APP_EXIT}));

    const CString copy = folder + "/copy.zzr";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](ModalWindow& w) { w.ChooseFiles({copy}); });
    Command(ID_FILE_SAVE_COPY_AS);
    EXPECT_EQ(Document()->GetPathName(), object);
    CParseDetails saved;
    ASSERT_TRUE(saved.ArchiveFromFile(copy.c_str()));
    ASSERT_EQ(saved.GetNoRules(), 1);
    EXPECT_EQ(saved.Rules[0]->FindText, "embedded rule");

    const std::string before = qrt::test::ReadFile(object);
    Document()->AddPage("Updated");
    Command(ID_FILE_UPDATE);
    EXPECT_NE(qrt::test::ReadFile(object), before) << "Update did not save into the object's file";

    // Closed (by its user, or by its container, which asks it to end), the object's editor saves into the
    // object without a question: its changes have no other place.
    Document()->AddPage("Closed");
    Document()->SetModifiedFlag(TRUE);
    frame->SendMessage(WM_CLOSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    CParseDetails closed;
    ASSERT_TRUE(closed.ArchiveFromFile(object.c_str()));
    EXPECT_NE(closed.FindPageData("Closed"), nullptr);
}

TEST_F(RulesEditor, RangesAreShownAndReadAsTyped) {
    struct Case {
        int first;
        int last;
        BOOL asStored;
        const char* shown;
    };
    const Case shown[] = {{-1, -1, TRUE, "*"},
                          {-1, 4, TRUE, "- 4"},
                          {2, -1, FALSE, "3 -"},
                          {3, 3, TRUE, "3"},
                          {0, 9, FALSE, "1 - 10"}};
    for (const Case& c : shown) {
        CString text;
        CRulesEditorDoc::FormatRangeText(text, c.first, c.last, c.asStored);
        EXPECT_EQ(text, c.shown) << c.first << " " << c.last;
    }
    struct Typed {
        const char* typed;
        BOOL asStored;
        int first;
        int last;
        const char* shown;
    };
    const Typed typed[] = {
        {"12-3", TRUE, 3, 12, "3 - 12"},
        {"-7", TRUE, -1, 7, "- 7"},
        {"7-", TRUE, 7, -1, "7 -"},
        {"1a2", TRUE, 12, 12, "12"},
        {"*", FALSE, -1, -1, "*"},
        {"abc", FALSE, 0, 0, "1"},
        {"99999999999", TRUE, 999999, 999999, "999999"},
    };
    for (const Typed& t : typed) {
        CString text = t.typed;
        int first = 0;
        int last = 0;
        CRulesEditorDoc::ParseRangeText(text, first, last, t.asStored);
        EXPECT_EQ(first, t.first) << t.typed;
        EXPECT_EQ(last, t.last) << t.typed;
        EXPECT_EQ(text, t.shown) << t.typed;
    }
}

TEST_F(RulesEditor, ColumnsStartWideEnoughForTheirTitlesAndKeepTheUsersWidths) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("alpha"));
    CMainFrame* frame = Start({RulesFile("widths.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    CRulesEditorView* view = List();
    CListCtrl4& list = view->GetListCtrl();
    const UINT titles[] = {IDS_COLUMN_ACTIVE,  IDS_COLUMN_CASE,       IDS_COLUMN_LINES,
                           IDS_COLUMN_COLUMNS, IDS_COLUMN_FIND,       IDS_COLUMN_ACTION_TYPE,
                           IDS_COLUMN_ACTION,  IDS_COLUMN_APPEARANCE, IDS_COLUMN_SOUND,
                           IDS_COLUMN_COMMENT};
    for (int layout : {0, 1, 2}) {
        view->BuildRuleColumns(layout);
        for (int column = COLUMN_ACTIVE; column <= COLUMN_COMMENT; ++column) {
            if (layout == 2 && (column == COLUMN_CASE || column == COLUMN_FIND)) {
                EXPECT_EQ(list.GetColumnWidth(column), 0);
                continue;
            }
            const UINT title = layout == 1 && column == COLUMN_ACTION ? IDS_COLUMN_RULE_PAGE
                                                                      : titles[column - COLUMN_ACTIVE];
            EXPECT_GE(list.GetColumnWidth(column), view->HeaderWidth(RulesEditorString(title)))
                << "layout " << layout << " column " << column;
            EXPECT_GT(view->HeaderWidth(RulesEditorString(title)), 16);
        }
    }
    // A width the user chose is kept.
    list.SetColumnWidth(COLUMN_LINES, 97);
    view->BuildRuleColumns(0);
    EXPECT_EQ(list.GetColumnWidth(COLUMN_LINES), 97);
}

TEST_F(RulesEditor, ADoubleClickEditsACellAndScrollingOrSizingAColumnEndsTheEdit) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("alpha"));
    rules.push_back(MakeRule("beta"));
    CMainFrame* frame = Start({RulesFile("double click.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    CListCtrl4& list = view->GetListCtrl();
    ModalWindow window(qrt::ui::ModalKind::Dialog, view->m_hWnd);
    auto middle = [&](int row, int column) {
        RECT cell;
        list.GetCellRect(row, column, 0, &cell);
        return POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    };
    auto doubleClick = [&](int row, int column) {
        ASSERT_TRUE(window.Click(1, middle(row, column), false, true));
        qrt::ui::ProcessPendingEvents();
    };
    // A switch flips at once; a text cell opens on its text, all of it selected, over the cell.
    doubleClick(1, COLUMN_CASE);
    EXPECT_EQ(list.GetCellImage(1, COLUMN_CASE), IMAGE_ON);
    EXPECT_EQ(view->m_pTextEditor, nullptr);
    doubleClick(1, COLUMN_FIND);
    ASSERT_NE(view->m_pTextEditor, nullptr);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{1}));
    EXPECT_EQ(view->m_nEditColumn, COLUMN_FIND);
    EXPECT_EQ(view->m_pTextEditor->GetWindowTextString(), "beta");
    int start = -1;
    int end = -1;
    view->m_pTextEditor->GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 4));

    // Scrolling the list sideways, pressing a header divider to drag a width, and double-clicking a
    // divider each end the edit and keep what was typed.
    struct Case {
        const char* typed;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"scrolled",
         [&] {
             list.Scroll(SIZE{40, 0});
         }},
        {"dragged",
         [&] {
             RECT cell;
             list.GetCellRect(0, COLUMN_LINES, 0, &cell);
             ASSERT_TRUE(window.Click(1, POINT{cell.right, cell.top / 2}));
         }},
        {"fitted",
         [&] {
             RECT cell;
             list.GetCellRect(0, COLUMN_LINES, 0, &cell);
             ASSERT_TRUE(window.Click(1, POINT{cell.right, cell.top / 2}, false, true));
         }},
    };
    for (const Case& c : cases) {
        list.Scroll(SIZE{-1000, 0});
        doubleClick(0, COLUMN_COMMENT);
        ASSERT_NE(view->m_pTextEditor, nullptr) << c.typed;
        Type(c.typed);
        c.act();
        qrt::ui::ProcessPendingEvents();
        EXPECT_EQ(view->m_pTextEditor, nullptr) << c.typed;
        EXPECT_FALSE(Document()->m_bCellEditing) << c.typed;
        EXPECT_EQ(list.GetItemText(0, COLUMN_COMMENT), c.typed);
    }
}

// The samples are drawn in the terminal's font: the face and the style of it the user chose there.
TEST_F(RulesEditor, TheSamplesTakeTheTerminalsFontAndStyle) {
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontName", REG_SZ, "DejaVu Sans Mono", 0, 1);
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontStyle", REG_SZ, "Bold", 0, 1);
    ASSERT_NE(Start({RulesFile("font.zzr", {})}), nullptr);
    LOGFONTA font{};
    ASSERT_GT(GetObject(Document()->m_fontHandles[0], sizeof font, &font), 0);
    for (const char* name : {"FontName", "FontStyle"})
        DeleteRegValue(HKEY_CURRENT_USER, "Common\\Emulators", name, 1);
    EXPECT_STREQ(font.lfFaceName, "DejaVu Sans Mono");
    EXPECT_GE(font.lfWeight, FW_BOLD);
    EXPECT_FALSE(font.lfItalic);
}

TEST_F(RulesEditor, ABlinkRepaintsOnlyTheVisibleBlinkingSamples) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    for (int i = 0; i < 60; ++i) {
        auto rule = MakeRule("rule " + std::to_string(i));
        rule->Appearance.Blink = i == 1 || i == 3 || i == 59;
        rules.push_back(std::move(rule));
    }
    CMainFrame* frame = Start({RulesFile("blinking.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    CListCtrl4& list = view->GetListCtrl();
    list.EnsureVisible(0, FALSE);
    ASSERT_LT(list.GetCountPerPage(), 58);
    auto cellOf = [&](int row) {
        RECT cell;
        list.GetCellRect(row, COLUMN_APPEARANCE, 0, &cell);
        return std::vector<LONG>{cell.left, cell.top, cell.right, cell.bottom};
    };
    auto blinking = [&] {
        std::vector<std::vector<LONG>> cells;
        for (const RECT& cell : view->BlinkingCells())
            cells.push_back({cell.left, cell.top, cell.right, cell.bottom});
        return cells;
    };
    // Rows 1 and 3 show; row 59 is out of sight until the list scrolls to it.
    EXPECT_EQ(blinking(), (std::vector<std::vector<LONG>>{cellOf(1), cellOf(3)}));
    list.EnsureVisible(59, FALSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(blinking(), (std::vector<std::vector<LONG>>{cellOf(59)}));
    const BOOL phase = view->m_bBlinkOff;
    view->SendMessage(WM_TIMER, 107, 0);
    EXPECT_NE(view->m_bBlinkOff, phase);
}

TEST_F(RulesEditor, ThePageDetailsShowTheSoundActionsKindByItsIcon) {
    CMainFrame* frame = Start({RulesFile("sounds.zzr", {})});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_ROOT));
    qrt::ui::ProcessPendingEvents();
    CformPageDetails* details = frame->GetPaneSwitcher()->m_pPageDetails;
    CActiveRulePage& page = *Document()->m_rules.Pages[0];
    ASSERT_EQ(details->m_pPage, &page);
    struct Case {
        int kind;
        const char* name;
        const char* text;
        int icon;
        const char* picture;
    };
    const Case cases[] = {
        {1, "Sound Wave", "/usr/share/sounds/bell.wav", IDC_SOUND_WAVE_ICON, "ruled-sound-wave.png"},
        {2, "Speech", "Page switched", IDC_SOUND_SPEECH_ICON, "ruled-sound-speech.png"},
        {0, "None", "", IDC_SOUND_NONE_ICON, "ruled-sound-none.png"},
    };
    for (const Case& c : cases) {
        page.SoundAction.SetSoundAction(c.kind);
        page.SoundAction.SetWaveFile(c.kind == 1 ? c.text : "");
        page.SoundAction.SetTextToSpeech(c.kind == 2 ? c.text : "");
        Document()->UpdateAllViews(nullptr, HINT_SHOW_PAGE_DETAILS);
        qrt::ui::ProcessPendingEvents();
        EXPECT_EQ(details->GetDlgItem(IDC_SOUND_KIND)->GetWindowTextString(), c.name);
        EXPECT_EQ(details->GetDlgItem(IDC_SOUND_TEXT)->IsWindowVisible(), c.kind != 0) << c.name;
        if (c.kind != 0) {
            EXPECT_EQ(details->GetDlgItem(IDC_SOUND_TEXT)->GetWindowTextString(), c.text);
        }
        for (int icon : {IDC_SOUND_NONE_ICON, IDC_SOUND_WAVE_ICON, IDC_SOUND_SPEECH_ICON}) {
            auto* picture = static_cast<CStatic*>(details->GetDlgItem(icon));
            EXPECT_NE(picture->GetIcon(), nullptr) << icon;
            EXPECT_EQ(picture->IsWindowVisible(), icon == c.icon) << c.name << " " << icon;
        }
        EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->m_hWnd, ArtefactPath(c.picture).c_str()));
    }
    // The sound configured with the form's button reaches the page, and the file has a change to save
    // (the rules agent's sound dialog: its wave file choice and file).
    constexpr int kSoundDialog = 22322, kWave = 22328, kWaveFile = 22329;
    Document()->SetModifiedFlag(FALSE);
    qrt::ui::ExpectDialog(kSoundDialog, [&](ModalWindow& w) {
        w.SetCheck(kWave, BST_CHECKED);
        w.SetText(kWaveFile, "/usr/share/sounds/ding.wav");
        w.Press(IDOK);
    });
    ModalWindow form(qrt::ui::ModalKind::Dialog, details->m_hWnd);
    ASSERT_TRUE(form.Press(IDC_SOUND_CONFIGURE));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(page.SoundAction.GetWaveFile(), "/usr/share/sounds/ding.wav");
    EXPECT_EQ(details->GetDlgItem(IDC_SOUND_KIND)->GetWindowTextString(), "Sound Wave");
    EXPECT_TRUE(Document()->IsModified());
}

TEST_F(RulesEditor, TextHeldOverACellOpensItAndThenPlacesTheCaretWhereItWillDrop) {
    std::vector<std::unique_ptr<CActiveRule>> rules;
    rules.push_back(MakeRule("alpha", RULE_TYPE_BEFORE_PAGES, OPERATION_MESSAGE_BOX));
    rules.push_back(MakeRule("beta"));
    CMainFrame* frame = Start({RulesFile("hover.zzr", std::move(rules))});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE));
    qrt::ui::ProcessPendingEvents();
    CRulesEditorView* view = List();
    CListCtrl4& list = view->GetListCtrl();
    qrt::ManualClock clock{5000};
    qrt::Clock* previous = qrt::SetClock(&clock);
    PutOnClipboard(CF_TEXT, "dropped");
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    auto at = [&](int row, int column, int fromLeft) {
        RECT cell;
        list.GetCellRect(row, column, 0, &cell);
        return POINT{fromLeft >= 0 ? cell.left + fromLeft : cell.right + fromLeft,
                     (cell.top + cell.bottom) / 2};
    };

    // Cells that take no typed text stay closed however long the text is held over them: the choice of
    // action type and a message box's Configure... (no dialog opens in the middle of a drag).
    for (int column : {COLUMN_ACTION_TYPE, COLUMN_ACTION}) {
        EXPECT_EQ(view->OnDragEnter(&data, 0, at(0, column, 8)), DROPEFFECT_COPY);
        clock.Advance(1500);
        view->OnDragOver(&data, 0, at(0, column, 8));
        EXPECT_EQ(view->m_nCurColumn, column);
        EXPECT_EQ(view->m_pTextEditor, nullptr);
        EXPECT_EQ(view->m_pChoiceEditor, nullptr);
        view->OnDragLeave();
    }

    // The cell under the pointer becomes current at once and opens after a second on it.
    view->OnDragEnter(&data, 0, at(1, COLUMN_FIND, 8));
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{1}));
    EXPECT_EQ(view->m_nCurColumn, COLUMN_FIND);
    clock.Advance(1000);
    view->OnDragOver(&data, 0, at(1, COLUMN_FIND, 8));
    EXPECT_EQ(view->m_pTextEditor, nullptr);
    clock.Advance(100);
    view->OnDragOver(&data, 0, at(1, COLUMN_FIND, 8));
    ASSERT_NE(view->m_pTextEditor, nullptr);
    EXPECT_EQ(view->m_nEditRow, 1);
    // Another second later the caret follows the pointer; the drop goes in there.
    int start = -1;
    int end = -1;
    clock.Advance(1000);
    view->OnDragOver(&data, 0, at(1, COLUMN_FIND, 4));
    view->m_pTextEditor->GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 0));
    view->OnDragOver(&data, 0, at(1, COLUMN_FIND, -6));
    view->m_pTextEditor->GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 4));
    EXPECT_TRUE(view->OnDrop(&data, DROPEFFECT_COPY, at(1, COLUMN_FIND, -6)));
    qrt::SetClock(previous);
    Type("\r");
    EXPECT_EQ(Column(COLUMN_FIND), (std::vector<CString>{"alpha", "betadropped"}));
}

} // namespace
} // namespace qrt::test
