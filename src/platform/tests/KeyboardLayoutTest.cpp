// The keyboard layout follows the desktop: the override, the session's XKB layout, the X server's, the
// locale, in that order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "EnvironmentTestSupport.h"
#include "platform/KeyboardLayout.h"

namespace {

class KeyboardLayout : public qrt::test::EnvironmentTest {
protected:
    // A desktop that says nothing: no override, no XKB names, no X server, the C locale.
    void Neutral() {
        for (const char* name : {"QRT_KEYBOARD_LAYOUT", "XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT",
                                 "DISPLAY", "LC_ALL", "LC_CTYPE", "LANG"})
            Set(name, nullptr);
    }
};

} // namespace

TEST(KeyboardLayoutNames, XkbLayoutsAndLocalesMapToLayoutNames) {
    struct Case {
        const char* layouts;
        const char* variants;
        const char* name;
    } xkb[] = {
        {"us", "", "00000409"},
        {"de", "nodeadkeys", "00000407"},
        {"ch", "fr", "0000100C"},
        {"ch", "", "00000807"},
        {"gb,us", "", "00000809"},
        {"ru,us", ",", "00000419"},
        {"ca", "", "00000C0C"},
        {"us", "intl", "00020409"},
        {" pl ", "", "00000415"},
        {"xx", "", ""},
        {"", "", ""},
    };
    for (const Case& c : xkb)
        EXPECT_EQ(qrt::KeyboardLayoutFromXkb(c.layouts, c.variants), c.name)
            << c.layouts << "/" << c.variants;

    const std::pair<const char*, const char*> locales[] = {
        {"de_CH.UTF-8", "00000807"},
        {"de_DE.UTF-8@euro", "00000407"},
        {"pt_BR", "00000416"},
        {"pt_PT.UTF-8", "00000816"},
        {"fr_CA", "00000C0C"},
        {"en_GB.ISO-8859-1", "00000809"},
        {"ca_ES.UTF-8", "00000403"},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"tlh_XX", ""},
    };
    for (const auto& [locale, name] : locales)
        EXPECT_EQ(qrt::KeyboardLayoutFromLocale(locale), name) << locale;
}

TEST_F(KeyboardLayout, SourcesAreConsultedInOrder) {
    Neutral();
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000409");

    Set("LANG", "fr_BE.UTF-8");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000080C");
    // The first locale variable set decides, even when it names no layout.
    Set("LC_ALL", "C");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000409");
    Set("LC_ALL", nullptr);

    Set("XKB_DEFAULT_LAYOUT", "de");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000407");
    Set("XKB_DEFAULT_VARIANT", "fr");
    Set("XKB_DEFAULT_LAYOUT", "ch");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000100C");
    // An XKB layout without a counterpart leaves the decision to the locale.
    Set("XKB_DEFAULT_LAYOUT", "xx");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000080C");

    Set("QRT_KEYBOARD_LAYOUT", "00010415");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00010415");
    Set("QRT_KEYBOARD_LAYOUT", "German");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000080C");

    char buffer[KL_NAMELENGTH];
    ASSERT_TRUE(GetKeyboardLayoutName(buffer));
    EXPECT_STREQ(buffer, "0000080C");
    EXPECT_FALSE(GetKeyboardLayoutName(nullptr));
}

namespace {

// A private X server (Xvfb) for one test, on a display number it chooses itself.
class PrivateXServer {
public:
    PrivateXServer() {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const std::string fd = std::to_string(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // Without -noreset the server starts afresh when its last client leaves, losing what was set.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it accepts clients, then a newline in a second write. The
        // pipe stays open until the newline: closed earlier, that write fails and the server exits.
        pollfd wait{ready[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (pid_ > 0 && number.size() < 16 && poll(&wait, 1, qrt::test::Scaled(30000)) == 1 &&
               read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        if (c == '\n' && !number.empty())
            display_ = ":" + number;
        close(ready[0]);
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Empty when the server did not start.
    const std::string& Display() const { return display_; }

    // Sets the root window's XKB rule names, as the server's keyboard configuration does.
    bool SetRuleNames(const std::string& names) const {
        xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        static constexpr char kAtom[] = "_XKB_RULES_NAMES";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof kAtom - 1, kAtom), nullptr);
        const bool ok = atom != nullptr;
        if (ok) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_STRING,
                                8, static_cast<uint32_t>(names.size()), names.data());
            RoundTrip(connection);
        }
        std::free(atom);
        xcb_disconnect(connection);
        return ok;
    }

private:
    static void RoundTrip(xcb_connection_t* connection) {
        // A round trip makes sure the change arrived before the connection closes.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace

TEST_F(KeyboardLayout, TheXServersLayoutIsReadFromItsRuleNames) {
    PrivateXServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    // rules, model, layouts, variants, options: a Swiss French keyboard with a US one as the second.
    ASSERT_TRUE(server.SetRuleNames(std::string("evdev\0pc105\0ch,us\0fr,\0grp:alt_shift_toggle", 42)));
    Neutral();
    Set("LANG", "de_DE.UTF-8");
    Set("DISPLAY", server.Display().c_str());
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000100C");
    // The session's own XKB layout comes first.
    Set("XKB_DEFAULT_LAYOUT", "gb");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000809");
}
