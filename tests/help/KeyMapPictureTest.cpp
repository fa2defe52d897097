// The user guide's picture of the key mapping program, made as a person uses it: a VT220 key map open at
// the program's own size, three keys mapped by clicks on the PC picture and then on the terminal's, the
// mapped keys marked, and the first key chosen again to show its mapping in the Map Definition bar. The
// picture is kept in the build's artefacts (help/guide); docs/images holds a copy of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keymap/CKeyMapInfo.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/CMainFrame.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

namespace qrt::test {
namespace {

const std::string kKeyMapPictures = std::string(QRT_TEST_ARTEFACTS) + "/guide";

// A PC key (by scan code) and the VT220 key (by its index on the terminal's picture) it is made to send.
struct KeyMapping {
    const char* what;
    DWORD pcScanCode;
    DWORD terminalKey;
    const char* sends; // the mapping's text
};

QRT_TEST_CHILD(KeyMapProgramPicture) {
    (void)args;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CKeyMapInfo defaults;
    const std::string file = TestHome() + "/vt220 keys.zzk";
    if (!defaults.OpenDefaults("qrtvt220.dll", "VT220") || !defaults.SaveToFile(file.c_str()))
        return 9;
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    if (!document || !WaitUntilShown(ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    CKeyMapView* pcView = nullptr;
    CKeyMapView* termView = nullptr;
    for (POSITION at = document->GetFirstViewPosition(); at;) {
        CView* view = document->GetNextView(at);
        if (auto* pc = dynamic_cast<CPCKeyboardView*>(view))
            pcView = pc;
        else if (auto* term = dynamic_cast<CTermKeyboardView*>(view))
            termView = term;
    }
    if (!pcView || !termView)
        return 12;

    // The window grows to show both keyboards whole: every key of either can be clicked.
    std::string outside;
    auto allKeysShown = [&] {
        for (const auto& [view, keys] :
             {std::pair{pcView, &document->m_pPCHotSpots}, std::pair{termView, &document->m_pTermHotSpots}}) {
            RECT client;
            view->GetClientRect(&client);
            for (const auto& key : *keys) {
                const RECT at = view->ClientKeyRect(*key);
                if (at.left < client.left || at.top < client.top || at.right > client.right ||
                    at.bottom > client.bottom) {
                    outside = "key " + std::to_string(key->GetKeyCode()) + " at " + std::to_string(at.left) +
                              "," + std::to_string(at.top) + "-" + std::to_string(at.right) + "," +
                              std::to_string(at.bottom) + " outside " + std::to_string(client.right) + "x" +
                              std::to_string(client.bottom);
                    return false;
                }
            }
        }
        return !document->m_pPCHotSpots.empty() && !document->m_pTermHotSpots.empty();
    };
    if (!PumpEvents(allKeysShown, 10000)) {
        fprintf(stderr, "the window does not show every key of both keyboards: %s\n", outside.c_str());
        return 13;
    }

    auto click = [&](CKeyMapView* view, const CHotSpot& key) {
        const RECT at = view->ClientKeyRect(key);
        POINT centre{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
        view->ClientToScreen(&centre);
        return Xdo({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click", "1"});
    };
    auto find = [](const std::vector<std::unique_ptr<CHotSpot>>& keys, auto matches) -> const CHotSpot* {
        for (const auto& key : keys)
            if (matches(*key))
                return key.get();
        return nullptr;
    };
    auto pcKey = [&](DWORD scanCode) {
        return find(document->m_pPCHotSpots,
                    [&](const CHotSpot& key) { return key.GetScanCode() == scanCode; });
    };
    auto termKey = [&](DWORD index) {
        return find(document->m_pTermHotSpots,
                    [&](const CHotSpot& key) { return key.GetKeyCode() == index; });
    };
    // Keys a VT220 user misses on a PC keyboard, on PC keys that send nothing yet; the last is on the
    // keypad's right column.
    const KeyMapping mappings[] = {{"F5 sends Do", 63, 29, "Do"},
                                   {"Pause sends Help", 69, 15, "Help"},
                                   {"Scroll Lock sends PF4", 70, 45, "PF4"}};
    for (const KeyMapping& mapping : mappings) {
        const CHotSpot* pc = pcKey(mapping.pcScanCode);
        const CHotSpot* term = termKey(mapping.terminalKey);
        if (!pc || !term) {
            fprintf(stderr, "%s: a key is not on the pictures\n", mapping.what);
            return 14;
        }
        Step(mapping.what);
        if (!click(pcView, *pc) || !PumpEvents([&] { return document->m_nMode == 1; }, 5000)) {
            fprintf(stderr, "%s: a click on the PC key began no mapping\n", mapping.what);
            return 15;
        }
        if (!click(termView, *term) ||
            !PumpEvents([&] { return document->m_pCurrentItems.size() == 1; }, 5000)) {
            fprintf(stderr, "%s: a click on the terminal key added nothing to the mapping\n", mapping.what);
            return 16;
        }
    }
    // Back on the first key: the last mapping is kept, and the first one shows as a person checks it.
    if (!click(pcView, *pcKey(mappings[0].pcScanCode)) ||
        !PumpEvents(
            [&] {
                return document->m_pCurrentItems.size() == 1 &&
                       document->m_pCurrentItems.front()->GetText() == mappings[0].sends;
            },
            5000)) {
        fprintf(stderr, "F5 does not show its mapping to Do\n");
        return 17;
    }
    // Each PC key alone now sends its terminal key.
    auto mappedTo = [&](DWORD scanCode) -> CString {
        for (const auto& map : document->m_pMaps)
            if (map->GetPCHotSpotArraySize() == 1 && map->GetPCHotSpot(0)->GetScanCode() == scanCode &&
                map->GetMapItemArraySize() == 1)
                return map->GetMapItem(0)->GetText();
        return "";
    };
    for (const KeyMapping& mapping : mappings) {
        const CString sent = mappedTo(mapping.pcScanCode);
        if (sent != mapping.sends) {
            fprintf(stderr, "%s: the key map has \"%s\" for it\n", mapping.what, sent.c_str());
            return 18;
        }
    }
    PumpEvents([] { return false; }, 300); // the last frame's repaint
    std::filesystem::create_directories(kKeyMapPictures);
    return ui::SaveWindowImage(frame->GetSafeHwnd(), (kKeyMapPictures + "/kmap.png").c_str()) ? 0 : 19;
}

TEST(GuidePictures, TheKeyMappingProgramWithKeysMapped) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("KeyMapProgramPicture", {}, 60000), 0);
    EXPECT_TRUE(std::filesystem::exists(kKeyMapPictures + "/kmap.png"));
}

} // namespace
} // namespace qrt::test
