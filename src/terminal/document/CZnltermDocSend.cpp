// Keystrokes through the session's key map, and every byte to the host in paced pieces.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ProcessLaunch.h"
#include "platform/Transport.h"
#include "platform/Variant.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/KeyCodes.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/scripts/CScriptEngine.h"
#include "utils/CMapItem.h"
#include "utils/CRemoteSequence.h"
#include "utils/ErrorValue.h"

namespace {

// Pieces end after a carriage return and hold at most this many bytes, kSendPieceGapMs apart: hosts and
// line disciplines that lose typed-ahead input keep up.
constexpr std::size_t kPieceLimit = 40;
// A connection that says "would block" is tried again after a short pause for this long before the
// rest of the text is given up.
constexpr DWORD kWouldBlockRetryMs = 10;
constexpr ULONGLONG kWouldBlockLimitMs = 10000;

constexpr UINT kKeyDataMask = 0x1FF;
constexpr UINT kKeyNumLock = 0x145;
constexpr UINT kKeyRightAlt = 0x138;
constexpr UINT kKeyPrintDirect = 0x1F4;
constexpr UINT kMessageKeyDown = 0x100;
constexpr UINT kMessageChar = 0x102;
constexpr UINT kMessageSysKeyDown = 0x104;
constexpr std::size_t kLongSequence = 40;

// Whether the notation ends inside a key token that is still open: text that follows names the key.
bool InsideKeyToken(const CString& notation) {
    std::size_t open = CString::npos;
    for (const char* token : {"<KEY(", "<PCKEY("}) {
        const std::size_t at = notation.rfind(token);
        if (at != CString::npos && (open == CString::npos || at > open))
            open = at;
    }
    return open != CString::npos && notation.find(')', open) == CString::npos;
}

bool Down(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// Runs the key map's iterator to its end, so the next key starts afresh.
void DrainLookUp(ISessionKeyMap& keyMap, UINT code, int shift, int ctrl, int alt, int altGr, int numLock) {
    int more = 0;
    while (keyMap.LookUpKey(code, shift, ctrl, alt, altGr, numLock, &more)) {
    }
}

} // namespace

BOOL CZnltermDoc::ProcessKey(UINT key, UINT keyData, UINT message) {
    if (!m_pTeData)
        return FALSE;
    CGenTerminal* emulator = m_pTeData->GetEmulator();
    if (m_pTeData->m_nEmulatorFlag == 1) { // the host locked the keyboard
        if (message == kMessageChar || (emulator && emulator->IsKeyLocked(m_pTeData.get(), key))) {
            TellKeyboardLocked(TRUE);
            return FALSE;
        }
    } else if (m_bToldKeyboardLocked) {
        TellKeyboardLocked(FALSE);
    }
    // The PC's NumLock state is the windowing system's here; a programmed NumLock key just maps.
    if (keyData == kKeyNumLock && m_pKeyMap && m_pKeyMap->IsNumLockProgrammed())
        m_bNumLockEchoPending = !m_bNumLockEchoPending;

    int shift = Down(VK_SHIFT) ? 1 : 0;
    int ctrl = Down(VK_CONTROL) ? 1 : 0;
    int alt = Down(VK_MENU) ? 1 : 0;
    int numLock = (GetKeyState(VK_NUMLOCK) & 1) ? 1 : 0;
    if (IThinClientSession* client = m_pTeData->m_pThinClient) {
        // The keys come from the client: so do the keys held with them. A supporter watching the shown
        // window adds the local keyboard.
        const bool local = client->IsSupportMode() && AfxGetMainWnd() && AfxGetMainWnd()->IsWindowVisible();
        const CKeyMapInfo* keyMap = m_pKeyMap ? m_pKeyMap->GetKeyMapInfo() : nullptr;
        const bool clientAlt = keyMap && keyMap->GetProcessTerminalAltKey();
        shift = (client->GetRemoteKeyPressed(VK_SHIFT) || (local && shift)) ? 1 : 0;
        ctrl = (client->GetRemoteKeyPressed(VK_CONTROL) || (local && ctrl)) ? 1 : 0;
        alt = ((clientAlt && client->GetRemoteKeyPressed(VK_MENU)) || (local && alt)) ? 1 : 0;
        numLock = (client->GetRemoteKeyPressed(VK_NUMLOCK) || (local && numLock)) ? 1 : 0;
    }
    int altGr = 0;

    keyData &= kKeyDataMask;
    if (keyData == kKeyPrintDirect && message == kMessageKeyDown)
        if (CWnd* main = AfxGetMainWnd())
            PostMessage(main->m_hWnd, WM_COMMAND, kCommandPrintDirect, 0);

    if (keyData == kKeyRightAlt) {
        m_bAltGrLatched = TRUE;
        ctrl = alt = 0;
        altGr = 1;
    } else if (ctrl && alt && m_bAltGrLatched) {
        ctrl = alt = 0;
        altGr = 1;
    } else {
        m_bAltGrLatched = FALSE;
    }
    if (message == kMessageKeyDown && (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) &&
        !m_bAltGrLatched)
        return FALSE;
    if (!m_pKeyMap)
        return FALSE;

    int more = 0;
    CMapItem* item = m_pKeyMap->LookUpKey(keyData, shift, ctrl, alt, altGr, numLock, &more);
    if (!item && altGr) {
        altGr = 0;
        ctrl = alt = 1;
        item = m_pKeyMap->LookUpKey(keyData, shift, ctrl, alt, altGr, numLock, &more);
    }
    if (item) {
        if (message == kMessageChar) {
            DrainLookUp(*m_pKeyMap, keyData, shift, ctrl, alt, altGr, numLock);
            return FALSE;
        }
        bool longSent = false;
        for (; item; item = m_pKeyMap->LookUpKey(keyData, shift, ctrl, alt, altGr, numLock, &more)) {
            switch (item->GetType()) {
            case CMapItem::typeFile:
                // A thin client's user sits at the client: the file or URL opens there.
                if (IThinClientSession* client = m_pTeData->m_pThinClient)
                    client->SendExecuteURL(("file:///\"" + item->GetText() + "\"").c_str());
                else
                    OpenWithDefaultApplication(item->GetText());
                break;
            case CMapItem::typeTerminalKey:
            case CMapItem::typeSequence: {
                if (longSent)
                    break;
                const CString sequence = item->GetRealSequence();
                if (item->GetDirection() == CMapItem::directionTerminal) {
                    ProcessReceivedData(sequence.data(), static_cast<UINT>(sequence.size()));
                } else {
                    const bool bypass = m_pTeData->GetCommunicationMode() == 1 && item->IsLocalBypass();
                    if (bypass)
                        m_pTeData->SetCommunicationMode(0);
                    SendToHost(sequence.data(), static_cast<UINT>(sequence.size()), kLearnPlain, FALSE,
                               FALSE);
                    if (bypass)
                        m_pTeData->SetCommunicationMode(1);
                }
                if (sequence.size() > kLongSequence)
                    longSent = true;
                break;
            }
            case CMapItem::typeScript:
                if (!m_pScriptEngine)
                    PlayScript(item->GetText().c_str());
                break;
            default:
                break;
            }
        }
        return TRUE;
    }
    // An Alt character nothing binds goes as typed; a function key's code is no character (Alt+F5 is not
    // "t"), so an Alt function key nothing binds sends nothing, as the key without Alt does.
    if (more == 1 && ((alt && !ctrl && message != kMessageSysKeyDown) || message == kMessageChar)) {
        if (message == kMessageChar) {
            if (key > 0xFFFF)
                MessageBeep(0xFFFFFFFF);
            else
                TypeText(std::u16string(1, static_cast<char16_t>(key)), FALSE);
            return FALSE;
        }
        const char byte = static_cast<char>(key & 0xFF);
        SendToHost(&byte, 1, kLearnPlain, TRUE, FALSE);
    }
    return FALSE;
}

void CZnltermDoc::TellKeyboardLocked(BOOL locked) {
    // A dropped key shows why on the status bar: a person typing at a locked keyboard sees nothing else.
    m_bToldKeyboardLocked = locked;
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame || !frame->GetSafeHwnd())
        return;
    if (locked)
        frame->SetMessageText(qrt::term::DocumentText(qrt::term::IDS_KEYBOARD_LOCKED).c_str());
    else
        frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
}

int CZnltermDoc::SendToHost(const char* data, UINT length, int learnKind, BOOL translate, BOOL bulk,
                            const int* byteFlags) {
    if (!m_pTeData)
        return 0;
    // Nothing goes anywhere, nor into a script being learned, without a connection.
    if (!m_pTeData->GetConnection())
        return 0;
    if (m_pTeData->GetCommunicationMode() == 1)
        return ProcessReceivedData(data, length);
    // A recording that cannot be written ends.
    if (m_pScriptEngine && m_pScriptEngine->IsLearning() &&
        !m_pScriptEngine->RecordSend(data, length, learnKind))
        EndScriptEngine();
    if (bulk)
        m_pTeData->SetXferToUnixApp(1);
    CString text(length, '\0');
    CGenTerminal* emulator = m_pTeData->GetEmulator();
    if (length > 0) {
        // A character the emulation cannot send is left out (it has beeped), never sent as a NUL.
        if (byteFlags && emulator) {
            text.clear();
            for (UINT i = 0; i < length; ++i) {
                if (byteFlags[i]) {
                    BYTE out[2] = {0, 0};
                    if (emulator->CheckInput(m_pTeData.get(), data + i, 1, out) > 0)
                        text.push_back(static_cast<char>(out[0]));
                } else {
                    text.push_back(data[i]);
                }
            }
        } else if (translate && emulator) {
            std::vector<BYTE> out(length + 1, 0);
            const int written =
                emulator->CheckInput(m_pTeData.get(), data, static_cast<int>(length), out.data());
            text.assign(reinterpret_cast<const char*>(out.data()),
                        static_cast<std::size_t>(std::clamp(written, 0, static_cast<int>(length))));
        } else {
            text.assign(data, length);
        }
    }
    const int result = WritePieces(text, bulk);
    if (bulk && m_pTeData)
        m_pTeData->SetXferToUnixApp(0);
    return result;
}

std::size_t CZnltermDoc::SendPieceEnd(const CString& text, std::size_t from, BOOL bulk) {
    // A piece ends after a carriage return (in normal mode with a following line feed); NUL bytes are
    // data like any other.
    std::size_t end = text.find('\r', from);
    end = end == CString::npos ? text.size() : end + 1;
    if (!bulk && end < text.size() && end > from && text[end - 1] == '\r' && text[end] == '\n')
        ++end;
    return from + std::min(end - from, kPieceLimit);
}

int CZnltermDoc::WritePieces(const CString& text, BOOL bulk) {
    std::size_t sent = 0;
    bool first = true;
    while (sent < text.size()) {
        std::size_t piece = SendPieceEnd(text, sent, bulk) - sent;
        if (!first) {
            Sleep(kSendPieceGapMs);
            if (bulk) {
                MSG msg;
                while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    // The program's quit request belongs to its own message loop.
                    if (msg.message == WM_QUIT) {
                        PostQuitMessage(static_cast<int>(msg.wParam));
                        return 0;
                    }
                    TranslateMessage(&msg);
                    DispatchMessage(&msg);
                }
                if (!m_pTeData || !m_pTeData->GetConnection())
                    return 0; // a command handled meanwhile closed the session
            }
        }
        first = false;
        unsigned long written = 0;
        ULONGLONG blockedSince = 0;
        bool blocked = false;
        for (;;) {
            written = 0;
            DWORD error = TRANSPORT_ERROR_RETRY; // a write that took nothing waits like a would-block
            if (m_pTeData->WriteConnection(text.data() + sent, static_cast<unsigned long>(piece), &written)) {
                if (written > 0)
                    break;
            } else {
                error = static_cast<DWORD>(qrtGetErrorValue(0));
            }
            if (error == TRANSPORT_ERROR_RETRY) {
                const ULONGLONG now = GetTickCount64();
                if (!blocked) {
                    blocked = true;
                    blockedSince = now;
                }
                if (now - blockedSince < kWouldBlockLimitMs) {
                    Sleep(kWouldBlockRetryMs);
                    continue;
                }
            }
            if (error == TRANSPORT_ERROR_CLOSED)
                CloseConnection(FALSE);
            return 0;
        }
        if (written > piece)
            written = static_cast<unsigned long>(piece);
        sent += written;
        // In bulk mode CR LF goes out as CR.
        if (bulk && written == piece && sent < text.size() && text[sent - 1] == '\r' && text[sent] == '\n')
            ++sent;
    }
    return 1;
}

CZnltermDoc::TypedText CZnltermDoc::TextAsTyped(std::u16string_view text) const {
    TypedText typed;
    CGenTerminal* emulator = m_pTeData ? m_pTeData->GetEmulator() : nullptr;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x100) {
            typed.bytes.push_back(static_cast<char>(unit));
            typed.translate.push_back(1);
            continue;
        }
        // Beyond the code page there is no byte to translate (a low byte would be another character: a
        // '-' for U+4E2D): the emulation's own byte goes as it is (a euro sign in a set that has one).
        // A character beyond 16 bits has none.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (pair)
            ++i;
        const BYTE key = pair || !emulator ? 0 : emulator->TypedCharacterKey(m_pTeData.get(), unit);
        if (key == 0) {
            ++typed.leftOut;
            continue;
        }
        typed.bytes.push_back(static_cast<char>(key));
        typed.translate.push_back(0);
    }
    return typed;
}

int CZnltermDoc::TypeText(std::u16string_view text, BOOL bulk, int learnKind) {
    const TypedText typed = TextAsTyped(text);
    for (std::size_t i = 0; i < typed.leftOut; ++i)
        MessageBeep(0xFFFFFFFF);
    // A session value the emulation cannot send is still learned as the value.
    if (typed.bytes.empty() && learnKind == kLearnPlain)
        return 1;
    return SendToHost(typed.bytes.data(), static_cast<UINT>(typed.bytes.size()), learnKind, TRUE, bulk,
                      typed.translate.data());
}

const char* CZnltermDoc::SendReadableSequence(const char* readable) {
    if (readable && *readable) {
        CRemoteSequence sequence(readable, TRUE, FALSE);
        CString real = sequence.GetRealSequence();
        if (m_pKeyMap)
            real = m_pKeyMap->DeTokenizeSendKeys(real);
        SendToHost(real.data(), static_cast<UINT>(real.size()), kLearnPlain, FALSE, FALSE);
    }
    return readable;
}

void CZnltermDoc::SendReadableSequence(const FilledText& parts) {
    CString bytes;
    std::vector<int> translate;
    std::size_t leftOut = 0;
    CString notation;
    const auto endNotation = [&] {
        if (notation.empty())
            return;
        CString real = CRemoteSequence(notation.c_str(), TRUE, FALSE).GetRealSequence();
        if (m_pKeyMap)
            real = m_pKeyMap->DeTokenizeSendKeys(real);
        bytes += real;
        translate.insert(translate.end(), real.size(), 0);
        notation.clear();
    };
    for (const FilledTextPart& part : parts) {
        if (!part.parameter || InsideKeyToken(notation)) {
            notation += part.text;
            continue;
        }
        endNotation();
        const TypedText typed = TextAsTyped(Utf8OrLatin1ToUtf16(part.text));
        bytes += typed.bytes;
        translate.insert(translate.end(), typed.translate.begin(), typed.translate.end());
        leftOut += typed.leftOut;
    }
    endNotation();
    for (std::size_t i = 0; i < leftOut; ++i)
        MessageBeep(0xFFFFFFFF);
    if (!bytes.empty())
        SendToHost(bytes.data(), static_cast<UINT>(bytes.size()), kLearnPlain, FALSE, FALSE,
                   translate.data());
}
