// The add-port wizard: six pages (welcome, name, remote system, printing protocol, host-support command,
// LPR user and queue) run as a plain property-sheet wizard with page procedures, building the new port.
#pragma once

#include <memory>

#include "platform/Types.h"
#include "printing/portmon/CPrinterPort.h"
#include "printing/portmon/RemoteSystems.h"

struct HWND__;

class CAddWizard {
public:
    explicit CAddWizard(const RemoteSystemVariant& variant) : m_variant(variant) {}

    // Runs the wizard modally; nonzero when the user finished it with a port.
    int CreateWizard(HWND__* owner);
    // The port made (null before the name page was left).
    const CPrinterPort* Port() const { return m_port.get(); }

    RemoteSystemVariant m_variant;
    std::unique_ptr<CPrinterPort> m_port;
    CStringArray m_hosts;
    bool m_hostListFilled = false;
    bool m_hssDefaulted = false;
    bool m_lprDefaulted = false;
};

// Whether a port of that name exists among all of the machine's ports (names compare without case and
// without a trailing colon).
bool PortNameInUse(const CString& name);
