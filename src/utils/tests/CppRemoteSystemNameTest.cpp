#include "utils/CppRemoteSystemName.h"

#include <string>
#include <vector>

#include "RegistryFixture.h"
#include "UiFixture.h"
#include "support/RefusedHostNames.h"
#include "utils/HostNames.h"

using namespace qrt::test;
using qrt::ui::ModalWindow;

namespace {

enum : int {
    IDC_LIST = 22400,
    IDC_ADD = 22401,
    IDC_REMOVE = 22402,
    IDC_NEW = 22403,
    IDC_LOCK = 22405,
    IDC_UP = 22409,
    IDC_DOWN = 22410,
    IDC_SORT = 22418,
};

const std::string kMru = "Software\\Corvane\\Quorbis 2007\\Common\\Remote System MRU";
const std::string kPreferences = kProductRoot + "Common\\Preferences\\RemoteSystemName";

class RemoteSystemPageTest : public UtilsUiTest {
protected:
    RegistryBranches branches{{HKEY_CURRENT_USER, kMru}, {HKEY_CURRENT_USER, kPreferences}};

    // Runs the page in a sheet with the script; returns the sheet's result.
    INT_PTR Run(const std::function<void(ModalWindow&)>& script) {
        CppRemoteSystemName page;
        CPropertySheet sheet("Preferences");
        sheet.AddPage(&page);
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), script);
        return sheet.DoModal();
    }
    static std::vector<std::string> Shown(ModalWindow& w) {
        std::vector<std::string> items;
        for (int i = 0; i < w.ItemCount(IDC_LIST); ++i)
            items.push_back(w.ItemText(IDC_LIST, i));
        return items;
    }
    static std::string Text(HKEY root, const std::string& key, const char* name) {
        std::string bytes = ValueBytes(root, key, name);
        return bytes == "<none>" ? bytes : bytes.substr(0, bytes.find('\0'));
    }
};

using Items = std::vector<std::string>;

} // namespace

TEST_F(RemoteSystemPageTest, EditsAreStoredInThePagesOrderOnOK) {
    PutText(HKEY_CURRENT_USER, kMru, "MRU List", "gamma,alpha,Beta");
    for (const char* system : {"gamma", "alpha", "Beta"})
        PutText(HKEY_CURRENT_USER, kMru, system, std::string("users of ") + system);

    EXPECT_EQ(Run([](ModalWindow& w) {
                  EXPECT_EQ(Shown(w), (Items{"gamma", "alpha", "Beta"}));
                  EXPECT_EQ(w.Selection(IDC_LIST), 0);
                  EXPECT_TRUE(w.IsEnabled(IDC_REMOVE));
                  EXPECT_FALSE(w.IsEnabled(IDC_UP));
                  EXPECT_TRUE(w.IsEnabled(IDC_DOWN));
                  EXPECT_FALSE(w.IsEnabled(IDC_ADD));

                  w.Select(IDC_LIST, 1);
                  EXPECT_TRUE(w.IsEnabled(IDC_UP));
                  w.Press(IDC_UP);
                  EXPECT_EQ(Shown(w), (Items{"alpha", "gamma", "Beta"}));
                  EXPECT_EQ(w.Selection(IDC_LIST), 0);

                  // Typing selects the first name that starts with the text.
                  w.SetText(IDC_NEW, "be");
                  EXPECT_EQ(w.Selection(IDC_LIST), 2);
                  EXPECT_TRUE(w.IsEnabled(IDC_ADD));
                  w.SetText(IDC_NEW, "delta");
                  w.Press(IDC_ADD);
                  EXPECT_EQ(w.GetText(IDC_NEW), "");
                  EXPECT_FALSE(w.IsEnabled(IDC_ADD));
                  w.SetText(IDC_NEW, "ALPHA"); // already there, in other letters
                  w.Press(IDC_ADD);
                  EXPECT_EQ(Shown(w), (Items{"alpha", "gamma", "Beta", "delta"}));

                  w.Select(IDC_LIST, 1);
                  w.Press(IDC_REMOVE);
                  EXPECT_EQ(Shown(w), (Items{"alpha", "Beta", "delta"}));

                  w.SetCheck(IDC_SORT, BST_CHECKED);
                  EXPECT_FALSE(w.IsEnabled(IDC_UP));
                  EXPECT_FALSE(w.IsEnabled(IDC_DOWN));
                  w.SetCheck(IDC_LOCK, BST_CHECKED);
                  w.Press(IDOK);
              }),
              IDOK);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMru, "MRU List"), "alpha,Beta,delta");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMru, "gamma"), "<none>");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMru, "alpha"), "users of alpha");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMru, "Beta"), "users of Beta");
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, kPreferences, "SortRemoteSystemName"),
              std::string("\1\0\0\0", 4));
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, kPreferences, "LockRemoteSystemName"),
              std::string("\1\0\0\0", 4));
}

TEST_F(RemoteSystemPageTest, StoredPreferencesShowAndSortTheList) {
    PutText(HKEY_CURRENT_USER, kMru, "MRU List", "gamma,alpha,Beta");
    PutDword(HKEY_CURRENT_USER, kPreferences, "SortRemoteSystemName", 1);
    PutDword(HKEY_CURRENT_USER, kPreferences, "LockRemoteSystemName", 1);
    EXPECT_EQ(Run([](ModalWindow& w) {
                  EXPECT_EQ(w.GetCheck(IDC_SORT), BST_CHECKED);
                  EXPECT_EQ(w.GetCheck(IDC_LOCK), BST_CHECKED);
                  EXPECT_EQ(Shown(w), (Items{"alpha", "Beta", "gamma"}));
                  w.SetCheck(IDC_SORT, BST_UNCHECKED);
                  EXPECT_EQ(Shown(w), (Items{"gamma", "alpha", "Beta"}));
                  w.Press(IDOK);
              }),
              IDOK);
    // The lock stops the programs, not the page.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMru, "MRU List"), "gamma,alpha,Beta");
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, kPreferences, "SortRemoteSystemName"),
              std::string("\0\0\0\0", 4));
}

TEST_F(RemoteSystemPageTest, FullListCommasAndBadHostNamesAreRefusedAndCancelKeepsTheRegistry) {
    std::string twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += (i > 1 ? ",host" : "host") + std::to_string(i);
    PutText(HKEY_CURRENT_USER, kMru, "MRU List", twenty);
    CString full, comma;
    EXPECT_EQ(Run([&](ModalWindow& w) {
                  EXPECT_EQ(w.ItemCount(IDC_LIST), 20);
                  w.SetText(IDC_NEW, "host21");
                  qrt::ui::ExpectMessageBox(IDOK, &full);
                  w.Press(IDC_ADD);
                  EXPECT_EQ(w.ItemCount(IDC_LIST), 20);
                  w.Select(IDC_LIST, 0);
                  w.Press(IDC_REMOVE);
                  w.SetText(IDC_NEW, "a,b");
                  qrt::ui::ExpectMessageBox(IDOK, &comma);
                  w.Press(IDC_ADD);
                  EXPECT_EQ(w.ItemCount(IDC_LIST), 19);
                  // The suite's one judgement of host names: every program's host box lists these.
                  std::vector<std::string> refused = {std::string(300, 'h'), "two words", "host:23"};
                  for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
                      refused.emplace_back(name);
                  for (const std::string& bad : refused) {
                      CString refusal;
                      w.SetText(IDC_NEW, bad.c_str());
                      qrt::ui::ExpectMessageBox(IDOK, &refusal);
                      w.Press(IDC_ADD);
                      // The page has no Configure button: a port's place is named without it.
                      EXPECT_EQ(refusal, HostNameRefusalFor(bad, "a session's port is set in its "
                                                                 "connection's settings"));
                      EXPECT_EQ(refusal.find("Configure"), CString::npos) << refusal;
                      EXPECT_EQ(w.ItemCount(IDC_LIST), 19) << bad;
                      EXPECT_EQ(w.GetText(IDC_NEW), bad) << "the typed text stays to be mended";
                  }
                  w.SetText(IDC_NEW, "fe80::1");
                  w.Press(IDC_ADD);
                  EXPECT_EQ(w.ItemCount(IDC_LIST), 20);
                  w.Press(IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(full,
              "You have reached the Remote System name list limit.  Please delete unwanted names before "
              "adding new names to the list.");
    EXPECT_EQ(comma, "A remote system name cannot contain a comma.");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMru, "MRU List"), twenty);
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, kPreferences, "SortRemoteSystemName"), "<none>");
}

TEST_F(RemoteSystemPageTest, PageIsCreatableByName) {
    std::unique_ptr<CObject> page(CRuntimeClass::CreateObject("CppRemoteSystemName"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsKindOf(RUNTIME_CLASS(CPropertyPage)));
}
