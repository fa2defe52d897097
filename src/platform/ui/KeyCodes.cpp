// Mapping of Qt key codes to virtual keys and the keyboard-state calls.
#include "platform/ui/KeyCodes.h"

#include <cstdlib>
#include <optional>

#include <QGuiApplication>
#include <QKeyEvent>

#if defined(QRT_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

UINT VirtualKeyFromQt(int key, unsigned modifiers) {
    bool keypad = modifiers & Qt::KeypadModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0)
                      : static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    struct Pair {
        int qt;
        UINT vk;
    };
    // Sorted by Qt key code.
    static const Pair table[] = {
        {Qt::Key_Space, VK_SPACE},
        {Qt::Key_Apostrophe, VK_OEM_7},
        {Qt::Key_Asterisk, VK_MULTIPLY},
        {Qt::Key_Plus, VK_OEM_PLUS},
        {Qt::Key_Comma, VK_OEM_COMMA},
        {Qt::Key_Minus, VK_OEM_MINUS},
        {Qt::Key_Period, VK_OEM_PERIOD},
        {Qt::Key_Slash, VK_OEM_2},
        {Qt::Key_Semicolon, VK_OEM_1},
        {Qt::Key_Equal, VK_OEM_PLUS},
        {Qt::Key_BracketLeft, VK_OEM_4},
        {Qt::Key_Backslash, VK_OEM_5},
        {Qt::Key_BracketRight, VK_OEM_6},
        {Qt::Key_QuoteLeft, VK_OEM_3},
        {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Tab, VK_TAB},
        {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Backspace, VK_BACK},
        {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_Pause, VK_PAUSE},
        {Qt::Key_Print, VK_SNAPSHOT},
        {Qt::Key_Clear, VK_CLEAR},
        {Qt::Key_Home, VK_HOME},
        {Qt::Key_End, VK_END},
        {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},
        {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Meta, VK_LWIN},
        {Qt::Key_Alt, VK_MENU},
        {Qt::Key_CapsLock, VK_CAPITAL},
        {Qt::Key_NumLock, VK_NUMLOCK},
        {Qt::Key_ScrollLock, VK_SCROLL},
        {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Help, VK_HELP},
        {Qt::Key_AltGr, VK_RMENU},
    };
    for (const Pair& p : table) {
        if (p.qt != key)
            continue;
        if (keypad) {
            switch (p.vk) {
            case VK_MULTIPLY:
                return VK_MULTIPLY;
            case VK_OEM_PLUS:
                return VK_ADD;
            case VK_OEM_MINUS:
                return VK_SUBTRACT;
            case VK_OEM_PERIOD:
            case VK_OEM_COMMA:
                return VK_DECIMAL;
            case VK_OEM_2:
                return VK_DIVIDE;
            default:
                break;
            }
        }
        return p.vk;
    }
    return 0;
}

UINT KeyDataFromQt(UINT vk, unsigned modifiers, unsigned nativeScanCode) {
    const QString platform = QGuiApplication::platformName();
    if (nativeScanCode >= 8 &&
        (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))) {
        // X and Wayland key codes are the kernel's input codes plus 8; codes 1 to 88 are the PC scan codes
        // themselves.
        const unsigned code = nativeScanCode - 8;
        if (code >= 1 && code <= 88)
            return code == 69 ? 0x145 : code; // Num Lock reports as an extended key
        struct Pair {
            unsigned code;
            UINT data;
        };
        static const Pair kExtended[] = {
            {96, 0x11C},  {97, 0x11D},  {98, 0x135},  {99, 0x137},  {100, 0x138}, {102, 0x147}, {103, 0x148},
            {104, 0x149}, {105, 0x14B}, {106, 0x14D}, {107, 0x14F}, {108, 0x150}, {109, 0x151}, {110, 0x152},
            {111, 0x153}, {119, 0x045}, {125, 0x15B}, {126, 0x15C}, {127, 0x15D},
        };
        for (const Pair& p : kExtended) {
            if (p.code == code)
                return p.data;
        }
        return 0;
    }
    if (vk >= 'A' && vk <= 'Z') {
        static const BYTE kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return kLetters[vk - 'A'];
    }
    if (vk >= '1' && vk <= '9')
        return 0x02 + (vk - '1');
    if (vk >= VK_F1 && vk <= VK_F1 + 9)
        return 0x3B + (vk - VK_F1);
    const bool keypad = modifiers & Qt::KeypadModifier;
    struct Pair {
        UINT vk;
        UINT data;
        UINT keypadData; // the number pad's key with Num Lock off, where it has one
    };
    // Sorted by virtual key.
    static const Pair kKeys[] = {
        {VK_BACK, 0x0E, 0},       {VK_TAB, 0x0F, 0},       {VK_CLEAR, 0x4C, 0x4C},
        {VK_RETURN, 0x1C, 0x11C}, {VK_SHIFT, 0x2A, 0},     {VK_CONTROL, 0x1D, 0},
        {VK_MENU, 0x38, 0},       {VK_PAUSE, 0x45, 0},     {VK_CAPITAL, 0x3A, 0},
        {VK_ESCAPE, 0x01, 0},     {VK_SPACE, 0x39, 0},     {VK_PRIOR, 0x149, 0x49},
        {VK_NEXT, 0x151, 0x51},   {VK_END, 0x14F, 0x4F},   {VK_HOME, 0x147, 0x47},
        {VK_LEFT, 0x14B, 0x4B},   {VK_UP, 0x148, 0x48},    {VK_RIGHT, 0x14D, 0x4D},
        {VK_DOWN, 0x150, 0x50},   {VK_SNAPSHOT, 0x137, 0}, {VK_INSERT, 0x152, 0x52},
        {VK_DELETE, 0x153, 0x53}, {'0', 0x0B, 0},          {VK_LWIN, 0x15B, 0},
        {VK_RWIN, 0x15C, 0},      {VK_APPS, 0x15D, 0},     {VK_NUMPAD0, 0x52, 0},
        {0x61, 0x4F, 0},          {0x62, 0x50, 0},         {0x63, 0x51, 0},
        {0x64, 0x4B, 0},          {0x65, 0x4C, 0},         {0x66, 0x4D, 0},
        {0x67, 0x47, 0},          {0x68, 0x48, 0},         {VK_NUMPAD9, 0x49, 0},
        {VK_MULTIPLY, 0x37, 0},   {VK_ADD, 0x4E, 0},       {VK_SUBTRACT, 0x4A, 0},
        {VK_DECIMAL, 0x53, 0},    {VK_DIVIDE, 0x135, 0},   {0x7A, 0x57, 0},
        {0x7B, 0x58, 0},          {VK_NUMLOCK, 0x145, 0},  {VK_SCROLL, 0x46, 0},
        {VK_RMENU, 0x138, 0},     {VK_OEM_1, 0x27, 0},     {VK_OEM_PLUS, 0x0D, 0},
        {VK_OEM_COMMA, 0x33, 0},  {VK_OEM_MINUS, 0x0C, 0}, {VK_OEM_PERIOD, 0x34, 0},
        {VK_OEM_2, 0x35, 0},      {VK_OEM_3, 0x29, 0},     {VK_OEM_4, 0x1A, 0},
        {VK_OEM_5, 0x2B, 0},      {VK_OEM_6, 0x1B, 0},     {VK_OEM_7, 0x28, 0},
        {VK_OEM_102, 0x56, 0},
    };
    for (const Pair& p : kKeys) {
        if (p.vk == vk)
            return keypad && p.keypadData ? p.keypadData : p.data;
    }
    return 0;
}

namespace {
// The modifiers of the input event being handled; unset outside one.
thread_local std::optional<Qt::KeyboardModifiers> t_inputModifiers;
} // namespace

InputModifiersScope::InputModifiersScope(const QKeyEvent* event) : m_previous(t_inputModifiers) {
    Qt::KeyboardModifiers mods = event->modifiers();
    // A modifier key's own event carries the state before it.
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    default:
        break;
    }
    if (own != Qt::NoModifier)
        mods.setFlag(own, event->type() != QEvent::KeyRelease);
    t_inputModifiers = mods;
}

InputModifiersScope::~InputModifiersScope() {
    t_inputModifiers = m_previous;
}

} // namespace qrt::ui

namespace {

// The lock keys' toggled state, from the keyboard's lights as the X server keeps them (bit 0 Caps
// Lock, 1 Num Lock, 2 Scroll Lock); off where there is no X server.
SHORT LockState(int virtualKey) {
#if defined(QRT_HAVE_XCB)
    int bit = virtualKey == VK_CAPITAL ? 0 : virtualKey == VK_NUMLOCK ? 1 : 2;
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) {
            xcb_get_keyboard_control_reply_t* reply =
                xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
            bool on = reply && (reply->led_mask & (1u << bit));
            std::free(reply);
            return on ? 1 : 0;
        }
    }
#else
    (void)virtualKey;
#endif
    return 0;
}

SHORT KeyState(Qt::KeyboardModifiers mods, int virtualKey) {
    bool down = false;
    switch (virtualKey) {
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return LockState(virtualKey);
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        down = mods & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        down = mods & Qt::ControlModifier;
        break;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        down = mods & Qt::AltModifier;
        break;
    case VK_LBUTTON:
        down = QGuiApplication::mouseButtons() & Qt::LeftButton;
        break;
    case VK_RBUTTON:
        down = QGuiApplication::mouseButtons() & Qt::RightButton;
        break;
    default:
        break;
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}

// While a key message is handled, the state it was made in (keys typed ahead must not change it);
// otherwise the keyboard's state now.
SHORT WindowSystemKeyState(int virtualKey) {
    qrt::ui::EnsureApplication();
    if (qrt::ui::t_inputModifiers)
        return KeyState(*qrt::ui::t_inputModifiers, virtualKey);
    return KeyState(QGuiApplication::queryKeyboardModifiers(), virtualKey);
}

SHORT WindowSystemAsyncKeyState(int virtualKey) {
    qrt::ui::EnsureApplication();
    return KeyState(QGuiApplication::queryKeyboardModifiers(), virtualKey);
}

// The window system answers the keyboard-state calls of every process with windows.
[[maybe_unused]] const bool g_keyStateInstalled =
    (SetKeyStateSource(&WindowSystemKeyState, &WindowSystemAsyncKeyState), true);

} // namespace
