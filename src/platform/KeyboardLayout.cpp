// The active keyboard layout's name, taken from the desktop (see KeyboardLayout.h).
#include "platform/KeyboardLayout.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/SystemLibrary.h"

namespace {

// One row of kXkbLayouts: an XKB layout and variant pair and the layout name it maps to; FindXkb
// matches both fields exactly.
struct XkbLayout {
    std::string_view layout;
    std::string_view variant; // "" for the layout's basic form and any variant not listed
    const char* name;
};

// Sorted by layout, then variant. XKB's "ca" is the Canadian French layout and its
// "pl" the Polish programmers' layout, which is also the basic Polish layout of the other platform.
constexpr XkbLayout kXkbLayouts[] = {
    {"ara", "", "00000401"},      {"at", "", "00000C07"},     {"be", "", "0000080C"},
    {"bg", "", "00000402"},       {"br", "", "00000416"},     {"by", "", "00000423"},
    {"ca", "", "00000C0C"},       {"ca", "eng", "00001009"},  {"ch", "", "00000807"},
    {"ch", "fr", "0000100C"},     {"cn", "", "00000804"},     {"cz", "", "00000405"},
    {"de", "", "00000407"},       {"dk", "", "00000406"},     {"ee", "", "00000425"},
    {"es", "", "0000040A"},       {"fi", "", "0000040B"},     {"fr", "", "0000040C"},
    {"gb", "", "00000809"},       {"gr", "", "00000408"},     {"hr", "", "0000041A"},
    {"hu", "", "0000040E"},       {"ie", "", "00001809"},     {"il", "", "0000040D"},
    {"is", "", "0000040F"},       {"it", "", "00000410"},     {"jp", "", "00000411"},
    {"kr", "", "00000412"},       {"latam", "", "0000080A"},  {"lt", "", "00000427"},
    {"lv", "", "00000426"},       {"nl", "", "00000413"},     {"no", "", "00000414"},
    {"pl", "", "00000415"},       {"pt", "", "00000816"},     {"ro", "", "00000418"},
    {"ru", "", "00000419"},       {"se", "", "0000041D"},     {"si", "", "00000424"},
    {"sk", "", "0000041B"},       {"th", "", "0000041E"},     {"tr", "", "0000041F"},
    {"tw", "", "00000404"},       {"ua", "", "00000422"},     {"us", "", "00000409"},
    {"us", "dvorak", "00010409"}, {"us", "intl", "00020409"},
};

struct LocaleLayout {
    std::string_view locale; // language, or language and territory
    const char* name;
};

// Sorted by locale. A language without its territory takes the layout of the
// language's home country.
constexpr LocaleLayout kLocaleLayouts[] = {
    {"af", "00000436"},    {"ar", "00000401"},    {"be", "00000423"},    {"bg", "00000402"},
    {"ca", "00000403"},    {"cs", "00000405"},    {"da", "00000406"},    {"de", "00000407"},
    {"de_AT", "00000C07"}, {"de_CH", "00000807"}, {"de_LI", "00001407"}, {"de_LU", "00001007"},
    {"el", "00000408"},    {"en", "00000409"},    {"en_AU", "00000C09"}, {"en_CA", "00001009"},
    {"en_GB", "00000809"}, {"en_IE", "00001809"}, {"en_NZ", "00001409"}, {"en_ZA", "00001C09"},
    {"es", "0000040A"},    {"es_MX", "0000080A"}, {"et", "00000425"},    {"eu", "0000042D"},
    {"fi", "0000040B"},    {"fr", "0000040C"},    {"fr_BE", "0000080C"}, {"fr_CA", "00000C0C"},
    {"fr_CH", "0000100C"}, {"fr_LU", "0000140C"}, {"he", "0000040D"},    {"hu", "0000040E"},
    {"id", "00000421"},    {"is", "0000040F"},    {"it", "00000410"},    {"it_CH", "00000810"},
    {"ja", "00000411"},    {"ko", "00000412"},    {"lt", "00000427"},    {"lv", "00000426"},
    {"nb", "00000414"},    {"nl", "00000413"},    {"nl_BE", "00000813"}, {"nn", "00000814"},
    {"no", "00000414"},    {"pl", "00000415"},    {"pt", "00000816"},    {"pt_BR", "00000416"},
    {"ro", "00000418"},    {"ru", "00000419"},    {"sk", "0000041B"},    {"sl", "00000424"},
    {"sv", "0000041D"},    {"th", "0000041E"},    {"tr", "0000041F"},    {"uk", "00000422"},
    {"zh", "00000804"},
};

constexpr const char* kUnitedStates = "00000409";

// Accepts an override only when it has exactly the name length without its terminating NUL and
// every character is a hex digit of either case; an unset or empty variable fails the length test.
bool IsLayoutName(std::string_view text) {
    if (text.size() != KL_NAMELENGTH - 1)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Trims spaces from the first comma-separated entry, since XKB lists several layouts: " us , de"
// gives "us", and an empty list or one that starts with a comma gives "".
std::string_view FirstOfList(std::string_view list) {
    const size_t comma = list.find(',');
    std::string_view first = comma == std::string_view::npos ? list : list.substr(0, comma);
    while (!first.empty() && first.front() == ' ')
        first.remove_prefix(1);
    while (!first.empty() && first.back() == ' ')
        first.remove_suffix(1);
    return first;
}

// Linear scan that returns the first row whose layout and variant both equal the arguments, or
// null.
const char* FindXkb(std::string_view layout, std::string_view variant) {
    for (const XkbLayout& entry : kXkbLayouts)
        if (entry.layout == layout && entry.variant == variant)
            return entry.name;
    return nullptr;
}

const char* FindLocale(std::string_view locale) {
    for (const LocaleLayout& entry : kLocaleLayouts)
        if (entry.locale == locale)
            return entry.name;
    return nullptr;
}

// The layouts and variants fields of the X server's rule names; both are empty when the server was
// not asked or gave none.
struct XkbNames {
    CString layouts;
    CString variants;
};

// The X client library, opened when a display is first asked (most processes never ask).
struct XcbCalls {
    decltype(&::xcb_connect) connect = nullptr;
    decltype(&::xcb_connection_has_error) connection_has_error = nullptr;
    decltype(&::xcb_disconnect) disconnect = nullptr;
    decltype(&::xcb_get_setup) get_setup = nullptr;
    decltype(&::xcb_setup_roots_iterator) setup_roots_iterator = nullptr;
    decltype(&::xcb_screen_next) screen_next = nullptr;
    decltype(&::xcb_intern_atom) intern_atom = nullptr;
    decltype(&::xcb_intern_atom_reply) intern_atom_reply = nullptr;
    decltype(&::xcb_get_property) get_property = nullptr;
    decltype(&::xcb_get_property_reply) get_property_reply = nullptr;
    decltype(&::xcb_get_property_value) get_property_value = nullptr;
    decltype(&::xcb_get_property_value_length) get_property_value_length = nullptr;
    // True only when every symbol above was found; otherwise Xcb keeps a fresh object whose
    // pointers are all null.
    bool bound = false;
};

// Loads and binds on the first call only; a static local's initialisation runs on one thread while
// the others wait, so concurrent callers never see a partly bound set.
const XcbCalls& Xcb() {
    static const XcbCalls calls = [] {
        const qrt::SystemLibrary library("libxcb.so.1");
        XcbCalls x;
        x.bound = library.Bind(x.connect, "xcb_connect") &&
                  library.Bind(x.connection_has_error, "xcb_connection_has_error") &&
                  library.Bind(x.disconnect, "xcb_disconnect") &&
                  library.Bind(x.get_setup, "xcb_get_setup") &&
                  library.Bind(x.setup_roots_iterator, "xcb_setup_roots_iterator") &&
                  library.Bind(x.screen_next, "xcb_screen_next") &&
                  library.Bind(x.intern_atom, "xcb_intern_atom") &&
                  library.Bind(x.intern_atom_reply, "xcb_intern_atom_reply") &&
                  library.Bind(x.get_property, "xcb_get_property") &&
                  library.Bind(x.get_property_reply, "xcb_get_property_reply") &&
                  library.Bind(x.get_property_value, "xcb_get_property_value") &&
                  library.Bind(x.get_property_value_length, "xcb_get_property_value_length");
        return x.bound ? x : XcbCalls();
    }();
    return calls;
}

// The X server's XKB rule names (rules, model, layouts, variants, options as NUL-separated strings in
// the root window's property), as setxkbmap reads them.
XkbNames QueryXServer(const char* display) {
    XkbNames names;
    const XcbCalls& x = Xcb();
    if (!x.bound)
        return names;
    // xcb_connect writes here the screen that the display string names, or 0 when it names none.
    int screenNumber = 0;
    xcb_connection_t* connection = x.connect(display, &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // disconnected to free it.
    if (x.connection_has_error(connection)) {
        x.disconnect(connection);
        return names;
    }
    const xcb_setup_t* setup = x.get_setup(connection);
    xcb_screen_iterator_t screens = x.setup_roots_iterator(setup);
    // Steps the roots iterator to the preferred screen; when the server has fewer screens, rem
    // reaches 0 and the property is not read.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        x.screen_next(&screens);
    static constexpr char kAtom[] = "_XKB_RULES_NAMES";
    // only_if_exists is 1, so a server without XKB rule names creates no atom and answers
    // XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* atom =
        x.intern_atom_reply(connection, x.intern_atom(connection, 1, sizeof kAtom - 1, kAtom), nullptr);
    if (screens.rem && atom && atom->atom != XCB_ATOM_NONE) {
        // Reads up to 1024 32-bit units (4096 bytes) of type STRING from the screen's root window
        // without deleting them; a longer property is cut off.
        xcb_get_property_reply_t* property = x.get_property_reply(
            connection,
            x.get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
        if (property && property->format == 8) {
            const char* bytes = static_cast<const char*>(x.get_property_value(property));
            const int length = x.get_property_value_length(property);
            std::string_view fields[5];
            int field = 0;
            int start = 0;
            // Splits at each NUL and at the end: "evdev\0pc105\0us,de\0,nodeadkeys\0" gives
            // fields[2] "us,de" and fields[3] ",nodeadkeys". Fields that the value lacks stay
            // empty.
            for (int at = 0; at <= length && field < 5; ++at) {
                if (at == length || bytes[at] == '\0') {
                    fields[field++] = std::string_view(bytes + start, static_cast<size_t>(at - start));
                    start = at + 1;
                }
            }
            names.layouts = CString(fields[2]);
            names.variants = CString(fields[3]);
        }
        // xcb allocates its replies with malloc, so they are freed with free; freeing a null reply
        // does nothing.
        std::free(property);
    }
    std::free(atom);
    x.disconnect(connection);
    return names;
}

// The server's layout changes rarely and asking costs a round trip, so each display is asked once.
XkbNames XServerNames() {
    // Without DISPLAY no X server is asked, and both names stay empty.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    static std::mutex guard;
    // Failed queries are stored too, so a display that could not be reached is not asked again for
    // the life of the process.
    static std::map<CString, XkbNames> answers; // guarded by guard
    // The lock is held across the query, so callers that arrive together for a new display wait
    // for one round trip rather than making several.
    std::lock_guard lock(guard);
    auto known = answers.find(display);
    if (known == answers.end())
        known = answers.emplace(display, QueryXServer(display)).first;
    return known->second;
}

CString Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? CString(value) : CString();
}

// Tries, in order, XKB_DEFAULT_LAYOUT with XKB_DEFAULT_VARIANT, then the X server's rule names,
// then the first locale variable that is set, and finally kUnitedStates.
CString DetectDesktopLayout() {
    // A layout that is set but not in the table falls through to the X server instead of deciding.
    if (CString layout = Environment("XKB_DEFAULT_LAYOUT"); !layout.empty()) {
        if (CString name = qrt::KeyboardLayoutFromXkb(layout, Environment("XKB_DEFAULT_VARIANT"));
            !name.empty())
            return name;
    }
    const XkbNames server = XServerNames();
    if (CString name = qrt::KeyboardLayoutFromXkb(server.layouts, server.variants); !name.empty())
        return name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const CString locale = Environment(variable);
        if (locale.empty())
            continue;
        // The first locale variable that is set decides, as it does for the C library.
        CString name = qrt::KeyboardLayoutFromLocale(locale);
        // An unknown locale ("C", say) gives kUnitedStates here, and the later variables are not
        // looked at.
        return name.empty() ? CString(kUnitedStates) : name;
    }
    return kUnitedStates;
}

} // namespace

namespace qrt {

// Only the first layout and the first variant count: layouts "de,us" with variants "nodeadkeys,"
// look up ("de","nodeadkeys"), find no row and fall back to ("de",""); an unknown layout gives an
// empty string.
CString KeyboardLayoutFromXkb(std::string_view layouts, std::string_view variants) {
    const std::string_view layout = FirstOfList(layouts);
    const std::string_view variant = FirstOfList(variants);
    const char* name = FindXkb(layout, variant);
    if (!name)
        name = FindXkb(layout, "");
    return name ? CString(name) : CString();
}

// Cuts off the codeset and modifier, then tries the whole language_territory and then the language
// alone: "de_AT.UTF-8" matches "de_AT", "de_BE@euro" falls back to "de", and "C" finds nothing and
// gives an empty string.
CString KeyboardLayoutFromLocale(std::string_view locale) {
    const size_t end = locale.find_first_of(".@");
    if (end != std::string_view::npos)
        locale = locale.substr(0, end);
    const char* name = FindLocale(locale);
    if (!name)
        name = FindLocale(locale.substr(0, locale.find('_')));
    return name ? CString(name) : CString();
}

} // namespace qrt

// QRT_KEYBOARD_LAYOUT overrides detection when IsLayoutName accepts it, and is returned with its
// letters' case as given; otherwise detection runs on every call, with only the X server's answer
// cached.
CString GetKeyboardLayoutNameString() {
    const CString chosen = Environment("QRT_KEYBOARD_LAYOUT");
    return IsLayoutName(chosen) ? chosen : DetectDesktopLayout();
}

BOOL GetKeyboardLayoutName(LPSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CString text = GetKeyboardLayoutNameString();
    // Copies the name and its NUL; every name here, whether from the tables or passing
    // IsLayoutName, has KL_NAMELENGTH - 1 characters, so the caller's buffer must hold
    // KL_NAMELENGTH bytes.
    std::memcpy(name, text.c_str(), text.size() + 1);
    return TRUE;
}
