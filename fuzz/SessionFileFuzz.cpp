// libFuzzer target for the terminal's session file as a whole: the document's load of a file of any
// content (the version and placement, the session's values, the connection settings, the terminal
// settings with their terminal data, the key map, the rules, the menu and toolbar records and whatever
// objects they name). A file the document cannot take must leave it as it was, and nothing may be read
// outside its buffers. Files the session names are only read here, never written.
//
// With QRT_FUZZ_WRITE_SEED set to a path, the target writes a new session's file there and ends: the
// seed of its corpus. With QRT_FUZZ_SEED_OBJECTS set as well, the session also holds two embedded objects
// (one with data, one never saved), so that the objects' reader is reached from the start.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "platform/ui/Automation.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    if (const char* seed = std::getenv("QRT_FUZZ_WRITE_SEED")) {
        CZnltermDoc document;
        document.OnNewDocument();
        if (std::getenv("QRT_FUZZ_SEED_OBJECTS")) {
            auto rules = std::make_unique<CZnltermCntrItem>();
            rules->SetObject("QRTrules.Document", "Quorbis 2007 Active Rules File", {'R', 'U', 'L', 'E', 'S', 0, 1, 0xFF});
            document.AddEmbeddedItem(std::move(rules));
            auto session = std::make_unique<CZnltermCntrItem>();
            session->SetObject("QRTterm.Document", "Quorbis 2007 Terminal Session", {});
            document.AddEmbeddedItem(std::move(session));
        }
        const bool saved = document.OnSaveDocument(seed);
        std::exit(saved ? 0 : 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qrt::fuzz::FreshFolder("session") + "/fuzz.zzt";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    qrt::ui::ResetAutomation();
    {
        CZnltermDoc document;
        if (document.OnNewDocument())
            document.OnOpenDocument(path.c_str());
        document.SetModifiedFlag(FALSE);
    }
    qrt::ui::ResetAutomation();
    return 0;
}
