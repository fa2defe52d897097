// What the connection-protocol plug-ins share: the connection table of a plug-in that holds several
// connections at once, the configuration dialog's run with its changed flag, the open's host check and
// the forwarding of the count of waiting bytes. Header-only, so that plug-ins that do not link each other
// can share it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/Transport.h"
#include "utils/ErrorValue.h"
#include "utils/HostSupport.h"

namespace qrt::connections {

// A malloc'd copy of protocol data, as ConfigureProtocol hands it over (the caller frees it); null
// without memory.
template <class Data> str_protocol_data* CopyToHeap(const Data& data) {
    auto* copy = static_cast<Data*>(std::malloc(sizeof data));
    if (copy)
        std::memcpy(copy, &data, sizeof data);
    return reinterpret_cast<str_protocol_data*>(copy);
}

// The connection table: a slot is empty, reserved by an open under way (null with reserved set) or holds
// a connection, and a connection's id is its slot. A reader keeps its copy of a connection alive across
// a close.
template <class Connection> class ConnectionSlots {
public:
    std::mutex guard;      // guards the table, and whatever else the plug-in keeps beside it
    int dialogChanged = 0; // the changed flag of the last configuration dialog

    // ConfigureProtocol: with a parent, runDialog(data, changed) shows the dialog (false: cancelled, no
    // result); without one, the data as it is. The result is a malloc'd copy; the changed flag is kept
    // for GetProtocolSpecific.
    template <class Data, class RunDialog>
    int Configure(HWND parent, Data data, RunDialog runDialog, str_protocol_data** result) {
        if (parent) {
            int changed = 0;
            if (!runDialog(data, changed))
                changed = 0;
            else if (!(*result = CopyToHeap(data))) {
                qrtSetErrorValue(0, TRANSPORT_ERROR_NO_MEMORY);
                return 0;
            }
            std::lock_guard lock(guard);
            dialogChanged = changed;
            return *result ? 1 : 0;
        }
        {
            std::lock_guard lock(guard);
            dialogChanged = 0;
        }
        *result = CopyToHeap(data);
        if (!*result)
            qrtSetErrorValue(0, TRANSPORT_ERROR_NO_MEMORY);
        return *result ? 1 : 0;
    }

    // GetProtocolSpecific's changed flag, as a DWORD in value.
    int DialogChanged(void* value) {
        if (!value)
            return 0;
        std::lock_guard lock(guard);
        *static_cast<DWORD*>(value) = static_cast<DWORD>(dialogChanged);
        return 1;
    }

    // Makes the table once, with the protocol's configured number of slots when sized, else one. The
    // caller holds guard. False, with the error set, when there is no memory for it.
    bool MakeTable(bool sized, const char* protocolName) {
        if (m_tableMade)
            return true;
        try {
            DWORD configured = 0;
            if (sized)
                GetMaxNumXportConnections(protocolName, &configured, sizeof configured);
            const std::size_t count = !sized || configured == 0 ? 1 : configured;
            m_slots.assign(count, nullptr);
            m_reserved.assign(count, false);
        } catch (const std::bad_alloc&) {
            qrtSetErrorValue(0, TRANSPORT_ERROR_NO_MEMORY);
            return false;
        }
        m_tableMade = true;
        return true;
    }

    std::shared_ptr<Connection> Find(int id) {
        std::lock_guard lock(guard);
        if (id < 0 || static_cast<std::size_t>(id) >= m_slots.size())
            return nullptr;
        return m_slots[static_cast<std::size_t>(id)];
    }

    // Reserves the first free slot for an open: its id, or -1 with the error set when none is free.
    int Reserve() {
        std::lock_guard lock(guard);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (!m_slots[i] && !m_reserved[i]) {
                m_reserved[i] = true;
                return static_cast<int>(i);
            }
        }
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_SLOT);
        return -1;
    }

    // Frees a reserved slot after a failed open; -1 with the error set, for the open to return.
    int Release(int id, int error) {
        std::lock_guard lock(guard);
        m_reserved[static_cast<std::size_t>(id)] = false;
        qrtSetErrorValue(0, error);
        return -1;
    }

    // Puts the opened connection in its reserved slot; its id.
    int Fill(int id, std::shared_ptr<Connection> connection) {
        std::lock_guard lock(guard);
        m_slots[static_cast<std::size_t>(id)] = std::move(connection);
        m_reserved[static_cast<std::size_t>(id)] = false;
        return id;
    }

    // Empties a slot; the connection ends with its last user.
    void Remove(int id) {
        std::lock_guard lock(guard);
        if (id >= 0 && static_cast<std::size_t>(id) < m_slots.size())
            m_slots[static_cast<std::size_t>(id)].reset();
    }

protected:
    // Drops every connection; for a plug-in that must end them before its own clean-up.
    void Clear() { m_slots.clear(); }

private:
    std::vector<std::shared_ptr<Connection>> m_slots;
    std::vector<bool> m_reserved;
    bool m_tableMade = false;
};

// The host an open names, or null with the error set when it names none.
inline const char* OpenedHost(const str_open_transport* request) {
    str_connect_info* info = request ? request->connectInfo : nullptr;
    const char* host = info ? ConnectInfoString(info, info->hostNameOffset) : nullptr;
    if (!host)
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_HOST);
    return host;
}

// The forwarding of the count of bytes waiting to a socket connection: 0 with a zero count without one.
template <class Connection>
int WaitReadable(const std::shared_ptr<Connection>& connection, DWORD wait, DWORD* count) {
    if (!connection) {
        if (count)
            *count = 0;
        return 0;
    }
    return connection->WaitReadable(wait, count);
}

} // namespace qrt::connections
