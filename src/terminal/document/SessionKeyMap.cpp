// The process's key-map factory and the adapter of the key-map library's map.
#include "terminal/document/SessionKeyMap.h"

#include <utility>

#include "keymap/CKeyMapInfo.h"
#include "platform/CArchive.h"
#include "platform/CException.h"

namespace {

// Owns one CKeyMapInfo and forwards each interface call to it unchanged; the map is destroyed with
// the adapter, so pointers it hands out must not outlive it.
class KeyMapInfoSession final : public ISessionKeyMap {
public:
    explicit KeyMapInfoSession(std::unique_ptr<CKeyMapInfo> map) : m_map(std::move(map)) {}

    void Serialize(CArchive& ar) override { m_map->Serialize(ar); }
    CMapItem* LookUpKey(UINT code, int shift, int ctrl, int alt, int altGr, int numLock, int* more) override {
        return m_map->LookUpKey(code, shift, ctrl, alt, altGr, numLock, more);
    }
    int IsNumLockProgrammed() override { return m_map->IsNumLockProgrammed(); }
    CString GetTermKeyboardTypeName() override { return m_map->GetTermKeyboardTypeName(); }
    int OpenDefaults(LPCSTR terminalLibrary, LPCSTR keyboardType) override {
        return m_map->OpenDefaults(terminalLibrary, keyboardType);
    }
    // The library call is given a copy of the text, and that copy is what is returned, so the
    // caller's string is left as it was.
    CString DeTokenizeSendKeys(const CString& text) override {
        CString expanded = text;
        m_map->DeTokenizeSendKeys(expanded);
        return expanded;
    }
    // Both accessors return the same object without giving up ownership; the conversion to
    // ITeKeyMap* compiles only because CKeyMapInfo derives from it.
    ITeKeyMap* GetTeKeyMap() override { return m_map.get(); }
    CKeyMapInfo* GetKeyMapInfo() override { return m_map.get(); }

private:
    std::unique_ptr<CKeyMapInfo> m_map;
};

// The function-local static is built on its first use, so the library's factory is in place before
// any install, and the setter and getter share this one instance.
SessionKeyMapFactory& Factory() {
    static SessionKeyMapFactory factory = KeyMapInfoFactory();
    return factory;
}

} // namespace

SessionKeyMapFactory KeyMapInfoFactory() {
    SessionKeyMapFactory factory;
    factory.create = [] { return std::make_unique<KeyMapInfoSession>(std::make_unique<CKeyMapInfo>()); };
    factory.readObject = [](CArchive& ar) -> std::unique_ptr<ISessionKeyMap> {
        std::unique_ptr<CKeyMapInfo> map(
            static_cast<CKeyMapInfo*>(ar.ReadNewObject(RUNTIME_CLASS(CKeyMapInfo))));
        // A null object becomes an archive exception, so a failed read surfaces as an archive
        // error and never as a null map.
        if (!map)
            AfxThrowArchiveException(CArchiveException::genericException);
        return std::make_unique<KeyMapInfoSession>(std::move(map));
    };
    return factory;
}

SessionKeyMapFactory SetSessionKeyMapFactory(SessionKeyMapFactory factory) {
    // Only create is checked: a factory that has create but no readObject is installed as given.
    if (!factory.create)
        factory = KeyMapInfoFactory();
    return std::exchange(Factory(), std::move(factory));
}

const SessionKeyMapFactory& GetSessionKeyMapFactory() {
    return Factory();
}
