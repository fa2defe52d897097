// What the session document needs of its key map: storing it in the session file, looking keys up and
// filling a new map with the emulation's defaults. The key-map library's CKeyMapInfo provides it through
// an adapter that is the process's factory unless another is installed (tests install small maps).
//
// Usage rules:
// - LookUpKey is an iterator: the caller calls it with the same arguments until it returns NULL and then
//   reads *more (1: the key is not mapped, 0: every item of the mapped key was handed out).
// - Items returned by LookUpKey belong to the map and stay valid until the map changes.
#pragma once

#include <functional>
#include <memory>

#include "platform/Types.h"

class CArchive;
class CKeyMapInfo;
class CMapItem;
class ITeKeyMap;

class ISessionKeyMap {
public:
    virtual ~ISessionKeyMap() = default;

    // The key map's own archive form (the session file's key-map field).
    virtual void Serialize(CArchive& ar) = 0;
    virtual CMapItem* LookUpKey(UINT code, int shift, int ctrl, int alt, int altGr, int numLock,
                                int* more) = 0;
    virtual int IsNumLockProgrammed() = 0;
    virtual CString GetTermKeyboardTypeName() = 0;
    // Fills the map with the defaults of the keyboard type; 1, or 0 after the library's message.
    virtual int OpenDefaults(LPCSTR terminalLibrary, LPCSTR keyboardType) = 0;
    // Expands the key tokens of a send string.
    virtual CString DeTokenizeSendKeys(const CString& text) = 0;
    // The same map as the terminal engine sees it (host-programmed keys).
    virtual ITeKeyMap* GetTeKeyMap() = 0;
    // The key-map library's object behind the adapter (for the keyboard page), or NULL.
    virtual CKeyMapInfo* GetKeyMapInfo() { return nullptr; }
};

struct SessionKeyMapFactory {
    // A new, empty map.
    std::function<std::unique_ptr<ISessionKeyMap>()> create;
    // Reads a map stored as a whole object (session files of version 1); archive exceptions pass through.
    std::function<std::unique_ptr<ISessionKeyMap>(CArchive& ar)> readObject;
};

// Installs the factory for every document of the process; returns the previous one. An empty factory
// puts the key-map library's back.
SessionKeyMapFactory SetSessionKeyMapFactory(SessionKeyMapFactory factory);
const SessionKeyMapFactory& GetSessionKeyMapFactory();
// The key-map library's map behind the document's interface.
SessionKeyMapFactory KeyMapInfoFactory();
