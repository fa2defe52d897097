#include "utils/HostAccessList.h"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "platform/HostNames.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"

using namespace qrt::test;

namespace {

const std::string kSentry = kProductRoot + "Sentry";

// A name service with a canonical name behind an alias, a host of two addresses and a reverse entry
// for an address that is not the name's.
BOOL FakeResolver(bool reverse, const CString& query, HostNameEntry* entry) {
    static const std::map<CString, HostNameEntry> names = {
        {"alpha.corp", {"alpha.corp", {"10.0.0.1", "10.0.0.2"}}},
        {"www.alpha.corp", {"alpha.corp", {"10.0.0.1", "10.0.0.2"}}},
        {"beta.corp", {"beta.corp", {"10.0.0.3"}}},
    };
    static const std::map<CString, CString> addresses = {
        {"10.0.0.2", "alpha.corp"},
        {"10.0.0.3", "beta.corp"},
        {"10.0.0.9", "alpha.corp"}, // published by whoever holds 10.0.0.9
    };
    if (reverse) {
        auto found = addresses.find(query);
        if (found == addresses.end())
            return FALSE;
        *entry = {found->second, {query}};
        return TRUE;
    }
    auto found = names.find(query);
    if (found == names.end())
        return FALSE;
    *entry = found->second;
    return TRUE;
}

class HostAccessTest : public ::testing::Test {
protected:
    HostAccessTest() : m_previous(SetHostNameResolver(FakeResolver)) { NNDeinitialise(); }
    ~HostAccessTest() override {
        NNDeinitialise();
        SetHostNameResolver(m_previous);
    }
    static CString Find(const CStringArray& list, const char* url, const char* key = "Sentry\\Disallowed") {
        return FindHostListEntry(&list, url, key);
    }
    RegistryBranches branches{{HKEY_CURRENT_USER, kSentry}};

private:
    HostNameResolver m_previous;
};

} // namespace

TEST_F(HostAccessTest, HostsMatchByAnyNameOrAddress) {
    struct Case {
        const char* entry;
        const char* url;
        bool matches;
    } cases[] = {
        {"telnet://10.0.0.2", "telnet://alpha.corp", true}, // the name's second address
        {"telnet://alpha.corp", "telnet://10.0.0.2", true},
        {"telnet://www.alpha.corp", "telnet://ALPHA.corp", true}, // one canonical name
        {"telnet://alpha.corp", "telnet://10.0.0.9", false},      // a reverse entry alone proves nothing
        {"telnet://beta.corp", "telnet://10.0.0.3", true},
        {"telnet://010.000.000.003", "telnet://beta.corp", true},
        {"alpha.corp", "telnet://alpha.corp", false}, // port 80 is not the telnet port
        {"telnet://alpha.corp:2323", "telnet://alpha.corp:2323", true},
        {"telnet://nowhere.test", "telnet://elsewhere.test", false},
        {"telnet://nowhere.test", "telnet://NOWHERE.test", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.url);
        EXPECT_EQ(Find({c.entry}, c.url), c.matches ? c.entry : "");
    }
    EXPECT_EQ(Find({"telnet://gamma", "telnet://beta.corp", "telnet://10.0.0.3"}, "telnet://beta.corp"),
              "telnet://beta.corp");
    EXPECT_EQ(FindHostListEntry(nullptr, "telnet://beta.corp", "Sentry\\Allowed"), "");

    CString name = "as asked", address = "";
    ResolveHost("10.0.0.9", name, address);
    EXPECT_EQ(name, "as asked");
    EXPECT_EQ(address, "10.0.0.9");
    ResolveHost("www.alpha.corp", name, address);
    EXPECT_EQ(name, "alpha.corp");
    EXPECT_EQ(address, "10.0.0.1");
}

TEST_F(HostAccessTest, SubFoldersFollowTheListsDefaultOrTheEntrysSwitch) {
    const CStringArray list{"http://beta.corp/pub"};
    struct Case {
        const char* key;
        DWORD allowSubFolders; // 2: not set
        const char* url;
        bool matches;
    } cases[] = {
        {"Sentry\\Allowed", 2, "http://beta.corp/pub", true},
        {"Sentry\\Allowed", 2, "http://beta.corp/pub/sub/f.txt", true},
        {"Sentry\\Allowed", 2, "http://beta.corp/public", false},
        {"Sentry\\Allowed", 2, "http://beta.corp/x/../pub/f", true},
        {"Sentry\\Allowed", 0, "http://beta.corp/pub/sub", false},
        {"Sentry\\Allowed", 0, "http://beta.corp/pub", true},
        {"Sentry\\Disallowed", 2, "http://beta.corp/pub/sub", true},
        {"Sentry\\Disallowed", 2, "http://beta.corp/pubs", false},
        {"Sentry\\Disallowed", 1, "http://beta.corp/pub/sub", false},
        {"Sentry\\Disallowed", 1, "http://beta.corp/pub", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.url);
        DeleteTree(HKEY_CURRENT_USER, kSentry);
        if (c.allowSubFolders != 2)
            PutDword(HKEY_CURRENT_USER, kProductRoot + c.key + "\\http://beta.corp/pub", "AllowSubFolders",
                     c.allowSubFolders);
        EXPECT_EQ(Find(list, c.url, c.key), c.matches ? "http://beta.corp/pub" : "");
    }
}

namespace {

// Decides each URL in a fresh process (the lists are read once per process); writes one line per URL:
// 1 allowed or 0 refused, then the dialog's text or "-".
QRT_TEST_CHILD(ValidateURLs) {
    SetHostNameResolver(FakeResolver);
    BOOL show = args.at(1) == "1";
    std::ostringstream out;
    for (size_t i = 2; i < args.size(); ++i) {
        qrt::ui::ResetAutomation();
        std::string shown = "-";
        if (show) {
            qrt::ui::ExpectDialog(20122, [&](qrt::ui::ModalWindow& w) {
                shown = w.Caption() + ": " + w.GetText(20124);
                w.Press(IDOK);
            });
        }
        BOOL allowed = NNValidateURL(args[i].c_str(), show);
        for (char& c : shown)
            if (c == '\n')
                c = '|';
        out << (allowed ? 1 : 0) << " " << shown << "\n";
    }
    WriteFile(args.at(0), out.str());
    return qrt::ui::AutomationFailures().empty() ? 0 : 1;
}

std::vector<std::string> Validate(bool show, std::vector<std::string> urls) {
    std::string results = TestHome() + "/nanny.txt";
    urls.insert(urls.begin(), {results, show ? "1" : "0"});
    EXPECT_EQ(RunChild("ValidateURLs", urls), 0);
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(results));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Refused(const char* reason) {
    return std::string(
               "0 Protection failure: The application has been unable to carry out the requested action "
               "due to the configured protection on:||") +
           reason;
}

} // namespace

TEST_F(HostAccessTest, WithoutListsEverythingPasses) {
    EXPECT_EQ(Validate(true, {"telnet://alpha.corp", ""}), (std::vector<std::string>{"1 -", "1 -"}));
}

TEST_F(HostAccessTest, SchemeSwitchRefusesURLsOfThatScheme) {
    CreateKey(HKEY_CURRENT_USER, kSentry + "\\Disallowed\\telnet:");
    EXPECT_EQ(Validate(true, {"telnet://alpha.corp", "Telnet://beta.corp", "alpha.corp", "ftp://alpha.corp"}),
              (std::vector<std::string>{Refused("telnet"), Refused("Telnet"), "1 -", "1 -"}));
}

TEST_F(HostAccessTest, AllAndSchemeEntriesAreRecognisedTogether) {
    CreateKey(HKEY_CURRENT_USER, kSentry + "\\Disallowed\\aLl");
    CreateKey(HKEY_CURRENT_USER, kSentry + "\\Disallowed\\ftp:");
    CreateKey(HKEY_CURRENT_USER, kSentry + "\\Disallowed\\https:");
    CreateKey(HKEY_CURRENT_USER, kSentry + "\\Allowed\\telnet://beta.corp");
    EXPECT_EQ(Validate(true, {"telnet://alpha.corp", "ftp://beta.corp", "telnet://10.0.0.3"}),
              (std::vector<std::string>{Refused("ALL"), Refused("ftp"), "1 -"}));
    EXPECT_EQ(Validate(false, {"telnet://alpha.corp"}), (std::vector<std::string>{"0 -"}));
}

TEST_F(HostAccessTest, DomainCompletesNamesWithoutADot) {
    PutText(HKEY_CURRENT_USER, kSentry + "\\Domain", "DomainName", "corp");
    CreateKey(HKEY_CURRENT_USER, kSentry + "\\Disallowed\\telnet://alpha");
    EXPECT_EQ(
        Validate(false, {"telnet://alpha", "telnet://alpha.corp", "telnet://10.0.0.1", "telnet://beta"}),
        (std::vector<std::string>{"0 -", "0 -", "0 -", "1 -"}));
}

TEST_F(HostAccessTest, ASlowNameHoldsUpOnlyItsOwnCallers) {
    std::promise<void> slowStarted;
    std::promise<void> releaseSlow;
    std::shared_future<void> released = releaseSlow.get_future().share();
    std::atomic<int> slowLookUps{0};
    SetHostNameResolver([&](bool reverse, const CString& query, HostNameEntry* entry) -> BOOL {
        if (!reverse && query == "slow.corp") {
            if (slowLookUps++ == 0)
                slowStarted.set_value();
            released.wait();
            *entry = {"slow.corp", {"10.0.0.7"}};
            return TRUE;
        }
        return FakeResolver(reverse, query, entry);
    });
    auto slow = std::async(std::launch::async, [] {
        CString name, address;
        ResolveHost("slow.corp", name, address);
        return address;
    });
    slowStarted.get_future().wait();
    auto second = std::async(std::launch::async, [] {
        CString name, address;
        ResolveHost("SLOW.corp", name, address);
        return address;
    });
    // Another name is answered while the slow one is still being looked up.
    auto fast = std::async(std::launch::async, [] {
        CString name, address;
        ResolveHost("www.alpha.corp", name, address);
        return name + " " + address;
    });
    const bool answeredMeanwhile =
        fast.wait_for(std::chrono::milliseconds(qrt::test::Scaled(30000))) == std::future_status::ready;
    releaseSlow.set_value();
    EXPECT_TRUE(answeredMeanwhile);
    EXPECT_EQ(fast.get(), "alpha.corp 10.0.0.1");
    EXPECT_EQ(slow.get(), "10.0.0.7");
    EXPECT_EQ(second.get(), "10.0.0.7");
    EXPECT_EQ(slowLookUps.load(), 1) << "callers of the same name share one look-up";
}
