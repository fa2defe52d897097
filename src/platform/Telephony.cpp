// Line devices that are AT-command modems on serial ports (see Telephony.h).
#include "platform/Telephony.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <thread>

#include "platform/CommPorts.h"
#include "platform/Handles.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Registry.h"
#include "platform/Synchronization.h"
#include "platform/Threads.h"

namespace {

constexpr const char kModemsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Modems";
constexpr const char kLocationsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";
constexpr const char kDefaultInit[] = "ATE0V1";
constexpr DWORD kDefaultDevCapFlags =
    LINEDEVCAPFLAGS_DIALBILLING | LINEDEVCAPFLAGS_DIALQUIET | LINEDEVCAPFLAGS_DIALDIALTONE;
// How long a modem may take to answer a command, and to report the outcome of a dial (a far modem may
// ring a long time before it answers).
constexpr DWORD kCommandMilliseconds = 3000;
constexpr DWORD kDialMilliseconds = 90000;
// Modems keep result lines short; a longer one is noise.
constexpr size_t kMaxResultLine = 256;
constexpr DWORD kDropCheckMilliseconds = 200;
constexpr UINT kDeliverMessage = 0x8000 + 0x3A0; // WM_APP range, private to this file's window

LONG Err(DWORD code) {
    return static_cast<LONG>(code);
}

struct Device {
    CString name;
    CString port;
    CString init;
    DWORD devCapFlags = kDefaultDevCapFlags;
};

std::vector<Device> ReadDevices() {
    std::vector<Device> devices;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kModemsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        auto text = [&](const char* value) {
            char buffer[512] = "";
            DWORD length = sizeof buffer - 1;
            DWORD type = 0;
            if (RegQueryValueEx(sub, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) !=
                    ERROR_SUCCESS ||
                type != REG_SZ)
                return CString();
            buffer[std::min<DWORD>(length, sizeof buffer - 1)] = '\0';
            return CString(buffer);
        };
        Device device;
        device.name = text("Name");
        device.port = text("Port");
        device.init = text("Init");
        if (device.init.empty())
            device.init = kDefaultInit;
        DWORD flags = 0;
        DWORD length = sizeof flags;
        DWORD type = 0;
        if (RegQueryValueEx(sub, "DevCapFlags", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &length) ==
                ERROR_SUCCESS &&
            type == REG_DWORD)
            device.devCapFlags = flags;
        RegCloseKey(sub);
        devices.push_back(device);
    }
    RegCloseKey(key);
    return devices;
}

// A dial text as it may reach the modem: bounded, of the dial alphabet, ";" only at its end.
bool IsDialable(const CString& text) {
    if (text.size() > TELEPHONY_MAX_DIAL)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';') {
            if (i + 1 != text.size())
                return false;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || std::strchr("*#ABCDabcd+,!@$WwPpTt -().", c))
            continue;
        return false;
    }
    return true;
}

struct App {
    LINECALLBACK callback = nullptr;
    HWND window = nullptr;
    std::deque<std::array<DWORD_PTR, 6>> pending; // device, message, instance, p1, p2, p3
};

struct Line {
    HLINEAPP app = 0;
    DWORD device = 0;
    DWORD_PTR instance = 0;
};

struct Call : std::enable_shared_from_this<Call> {
    HCALL handle = 0;
    HLINE line = 0;
    HLINEAPP app = 0;
    DWORD device = 0;
    DWORD_PTR instance = 0;
    Device modem;
    std::mutex guard; // guards the fields below
    std::condition_variable wake;
    std::deque<std::pair<DWORD, CString>> requests; // request id, number (empty id 0: stop)
    DWORD state = 0;
    DWORD features = 0;
    HANDLE port = INVALID_HANDLE_VALUE;
    bool dropped = false;
    bool noCarrier = false; // the modem reported "NO CARRIER" in the call's data
    CString resultLine;     // the data's current line, while it may still be a result code
    CString connectLine;    // the modem's result that connected the call, as read
    std::thread worker;
};

struct Telephony {
    ~Telephony() {
        // Calls still under way when the process ends: their workers stop before the state goes.
        for (auto& [handle, call] : calls) {
            {
                std::lock_guard lock(call->guard);
                call->dropped = true;
            }
            call->wake.notify_all();
            if (call->worker.joinable())
                call->worker.join();
        }
    }

    std::mutex guard; // guards everything below
    std::map<HLINEAPP, std::shared_ptr<App>> apps;
    std::map<HLINE, Line> lines;
    std::map<HCALL, std::shared_ptr<Call>> calls;
    DWORD nextHandle = 1;
    std::atomic<DWORD> nextRequest{1};
    HANDLE activity = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    DWORD currentLocation = 0; // 0: the stored or default one
};

Telephony& State() {
    static Telephony state;
    return state;
}

void Deliver(HLINEAPP appHandle) {
    std::shared_ptr<App> app;
    std::deque<std::array<DWORD_PTR, 6>> pending;
    {
        std::lock_guard lock(State().guard);
        auto it = State().apps.find(appHandle);
        if (it == State().apps.end())
            return;
        app = it->second;
        pending.swap(app->pending);
    }
    for (const auto& m : pending)
        app->callback(static_cast<DWORD>(m[0]), static_cast<DWORD>(m[1]), m[2], m[3], m[4], m[5]);
}

void Post(const Call& call, DWORD message, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
    Telephony& t = State();
    HWND window = nullptr;
    {
        std::lock_guard lock(t.guard);
        auto it = t.apps.find(call.app);
        if (it == t.apps.end())
            return;
        // Call states name their call; replies name no device.
        const DWORD_PTR device = message == LINE_CALLSTATE ? call.handle : 0;
        it->second->pending.push_back({device, message, call.instance, p1, p2, p3});
        window = it->second->window;
    }
    SetEvent(t.activity);
    PostMessage(window, kDeliverMessage, call.app, 0);
}

void SetState(Call& call, DWORD state, DWORD detail, DWORD features) {
    {
        std::lock_guard lock(call.guard);
        call.state = state;
        call.features = features;
    }
    Post(call, LINE_CALLSTATE, state, detail, 0);
}

bool IsDropped(Call& call) {
    std::lock_guard lock(call.guard);
    return call.dropped;
}

// One result line of the modem, or empty after the time limit or when the call is dropped.
CString ReadResult(Call& call, HANDLE port, DWORD milliseconds) {
    CString line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0 || IsDropped(call))
            return {};
        // Short reads, so that a drop is seen soon even when it came between two of them.
        const DWORD slice = static_cast<DWORD>(std::min<long long>(left, kDropCheckMilliseconds));
        COMMTIMEOUTS timeouts{0xFFFFFFFF, 0, slice, 0, kCommandMilliseconds};
        SetCommTimeouts(port, &timeouts);
        char c = 0;
        DWORD read = 0;
        if (!ReadFile(port, &c, 1, &read, nullptr))
            return {};
        if (read == 0)
            continue;
        if (c == '\r' || c == '\n') {
            // Echoed commands and empty lines are no results.
            if (!line.empty() && line.compare(0, 2, "AT") != 0)
                return line;
            line.clear();
        } else if (line.size() < kMaxResultLine) {
            line += c;
        }
    }
}

bool Send(HANDLE port, const CString& command) {
    const CString text = command + "\r";
    DWORD written = 0;
    return WriteFile(port, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

DWORD DisconnectMode(const CString& result) {
    if (result.rfind("BUSY", 0) == 0)
        return LINEDISCONNECTMODE_BUSY;
    if (result.rfind("NO ANSWER", 0) == 0)
        return LINEDISCONNECTMODE_NOANSWER;
    if (result.rfind("NO DIAL", 0) == 0)
        return LINEDISCONNECTMODE_NODIALTONE;
    if (result.rfind("NO CARRIER", 0) == 0)
        return LINEDISCONNECTMODE_UNAVAIL;
    if (result.rfind("ERROR", 0) == 0)
        return LINEDISCONNECTMODE_BADADDRESS;
    return LINEDISCONNECTMODE_UNKNOWN;
}

void ClosePort(Call& call) {
    HANDLE port;
    {
        std::lock_guard lock(call.guard);
        port = call.port;
        call.port = INVALID_HANDLE_VALUE;
    }
    if (port != INVALID_HANDLE_VALUE) {
        EscapeCommFunction(port, CLRDTR);
        CloseHandle(port);
    }
}

// Opens and readies the modem; 0 or the reply's error.
LONG StartModem(Call& call) {
    const CString device = "\\\\.\\" + call.modem.port;
    HANDLE port = CreateFile(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return Err(GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED
                       ? LINEERR_RESOURCEUNAVAIL
                       : LINEERR_OPERATIONFAILED);
    COMMCONFIG config{};
    DWORD size = sizeof config;
    if (GetDefaultCommConfig(call.modem.port.c_str(), &config, &size)) {
        config.dcb.fDtrControl = DTR_CONTROL_ENABLE;
        SetCommState(port, &config.dcb);
    }
    {
        std::lock_guard lock(call.guard);
        call.port = port;
    }
    if (!Send(port, call.modem.init) || ReadResult(call, port, kCommandMilliseconds) != "OK")
        return Err(LINEERR_OPERATIONFAILED);
    return 0;
}

// Looks for the result code a modem sends when the far side hangs up, as a line of its own in the data.
void WatchResultCodes(const std::weak_ptr<Call>& weak, const char* bytes, DWORD count) {
    std::shared_ptr<Call> call = weak.lock();
    if (!call)
        return;
    std::lock_guard lock(call->guard);
    for (DWORD i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (call->resultLine == "NO CARRIER")
                call->noCarrier = true;
            call->resultLine.clear();
        } else if (call->resultLine.size() <= kMaxResultLine) {
            call->resultLine += c;
        }
    }
    if (call->noCarrier)
        call->wake.notify_all();
}

// A connected call ends when the modem reports "NO CARRIER" or, on a port with modem status lines whose
// carrier was up at the connect, when the carrier drops. Returns when the call ended or was dropped.
void WatchConnection(Call& call, HANDLE port) {
    DWORD lines = 0;
    const bool carrier = GetCommModemStatus(port, &lines) && (lines & MS_RLSD_ON);
    for (;;) {
        {
            std::unique_lock lock(call.guard);
            // The status lines are read between waits: a wait on their change could not be ended by a drop.
            call.wake.wait_for(lock, std::chrono::milliseconds(kDropCheckMilliseconds),
                               [&] { return call.dropped || call.noCarrier; });
            if (call.dropped)
                return;
            if (call.noCarrier)
                break;
        }
        if (carrier && (!GetCommModemStatus(port, &lines) || !(lines & MS_RLSD_ON)))
            break;
    }
    SetState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL, 0);
}

void Dial(Call& call, DWORD request, const CString& number) {
    HANDLE port;
    {
        std::lock_guard lock(call.guard);
        port = call.port;
    }
    if (port == INVALID_HANDLE_VALUE || !Send(port, "ATDT" + number)) {
        Post(call, LINE_REPLY, request, Err(LINEERR_OPERATIONFAILED), 0);
        return;
    }
    Post(call, LINE_REPLY, request, 0, 0);
    SetState(call, LINECALLSTATE_DIALING, 0, 0);
    const bool partial = !number.empty() && number.back() == ';';
    const CString result = ReadResult(call, port, kDialMilliseconds);
    {
        std::lock_guard lock(call.guard);
        if (call.dropped)
            return;
    }
    if (partial && result == "OK") {
        SetState(call, LINECALLSTATE_DIALING, 0, LINECALLFEATURE_DIAL);
        return;
    }
    if (result.rfind("CONNECT", 0) == 0) {
        {
            // A verbose result comes framed in CR LF pairs; the reading stopped at its closing CR.
            std::lock_guard lock(call.guard);
            call.connectLine = "\r\n" + result + "\r";
        }
        qrt::SetCommReadWatcher(
            port, [weak = std::weak_ptr<Call>(call.shared_from_this())](const char* bytes, DWORD count) {
                WatchResultCodes(weak, bytes, count);
            });
        SetState(call, LINECALLSTATE_CONNECTED, 0, 0);
        WatchConnection(call, port);
        return;
    }
    ClosePort(call);
    SetState(call, LINECALLSTATE_DISCONNECTED, DisconnectMode(result), 0);
}

void RunCall(std::shared_ptr<Call> call) {
    for (bool first = true;; first = false) {
        std::pair<DWORD, CString> request;
        {
            std::unique_lock lock(call->guard);
            call->wake.wait(lock, [&] { return call->dropped || !call->requests.empty(); });
            if (call->dropped)
                return;
            request = call->requests.front();
            call->requests.pop_front();
        }
        if (first) {
            const LONG started = StartModem(*call);
            if (started != 0) {
                ClosePort(*call);
                Post(*call, LINE_REPLY, request.first, static_cast<DWORD_PTR>(started), 0);
                SetState(*call, LINECALLSTATE_IDLE, 0, 0);
                return;
            }
            SetState(*call, LINECALLSTATE_DIALTONE, 0, 0);
        }
        Dial(*call, request.first, request.second);
    }
}

std::shared_ptr<Call> FindCall(HCALL handle) {
    std::lock_guard lock(State().guard);
    auto it = State().calls.find(handle);
    return it == State().calls.end() ? nullptr : it->second;
}

struct Country {
    DWORD id;
    const char* name;
};
// Sorted by id; the identifier is the country's calling code.
const Country kCountries[] = {
    {1, "United States of America"},
    {7, "Russia"},
    {31, "Netherlands"},
    {32, "Belgium"},
    {33, "France"},
    {34, "Spain"},
    {39, "Italy"},
    {41, "Switzerland"},
    {43, "Austria"},
    {44, "United Kingdom"},
    {45, "Denmark"},
    {46, "Sweden"},
    {47, "Norway"},
    {49, "Germany"},
    {61, "Australia"},
    {64, "New Zealand"},
    {81, "Japan"},
    {86, "China"},
    {91, "India"},
    {353, "Ireland"},
};

std::vector<LINELOCATIONENTRY> ReadLocations(DWORD& current) {
    std::vector<LINELOCATIONENTRY> locations;
    current = 0;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kLocationsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = sizeof current;
        RegQueryValueEx(key, "CurrentID", nullptr, &type, reinterpret_cast<BYTE*>(&current), &size);
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD length = sizeof name;
            if (RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY sub = nullptr;
            if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
                continue;
            auto text = [&](const char* value) {
                char buffer[256] = "";
                DWORD n = sizeof buffer - 1;
                DWORD t = 0;
                if (RegQueryValueEx(sub, value, nullptr, &t, reinterpret_cast<BYTE*>(buffer), &n) !=
                        ERROR_SUCCESS ||
                    t != REG_SZ)
                    return CString();
                buffer[std::min<DWORD>(n, sizeof buffer - 1)] = '\0';
                return CString(buffer);
            };
            LINELOCATIONENTRY entry;
            entry.permanentLocationID = index + 1;
            entry.locationName = text("Name");
            entry.cityCode = text("AreaCode");
            entry.preferredCardName = text("CallingCard");
            entry.outsideAccess = text("OutsideAccess");
            DWORD country = 1;
            DWORD n = sizeof country;
            DWORD t = 0;
            RegQueryValueEx(sub, "Country", nullptr, &t, reinterpret_cast<BYTE*>(&country), &n);
            entry.countryID = country;
            RegCloseKey(sub);
            locations.push_back(entry);
        }
        RegCloseKey(key);
    }
    if (locations.empty()) {
        LINELOCATIONENTRY entry;
        entry.permanentLocationID = 1;
        entry.locationName = "Default Location";
        entry.countryID = 1;
        locations.push_back(entry);
    }
    if (State().currentLocation)
        current = State().currentLocation;
    const bool known = std::any_of(locations.begin(), locations.end(), [&](const LINELOCATIONENTRY& l) {
        return l.permanentLocationID == current;
    });
    if (!known)
        current = locations.front().permanentLocationID;
    return locations;
}

} // namespace

namespace qrt {

HANDLE TelephonyActivityEvent() {
    return State().activity;
}

bool SaveTelephonyLocation(const LINELOCATIONENTRY& location) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kLocationsKey, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    // Locations are numbered by their place in the key; an unknown one is appended.
    CString name;
    DWORD count = 0;
    for (DWORD index = 0;; ++index) {
        char subName[256];
        DWORD length = sizeof subName;
        if (RegEnumKeyEx(key, index, subName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        ++count;
        if (index + 1 == location.permanentLocationID)
            name = subName;
    }
    DWORD id = location.permanentLocationID;
    if (name.empty()) {
        char generated[32];
        std::snprintf(generated, sizeof generated, "Location%04u", static_cast<unsigned>(count + 1));
        name = generated;
        id = count + 1;
    }
    HKEY sub = nullptr;
    bool ok =
        RegCreateKeyEx(key, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr) == ERROR_SUCCESS;
    if (ok) {
        auto text = [&](const char* value, const CString& data) {
            RegSetValueEx(sub, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>(data.size() + 1));
        };
        text("Name", location.locationName);
        text("AreaCode", location.cityCode);
        text("OutsideAccess", location.outsideAccess);
        text("CallingCard", location.preferredCardName);
        RegSetValueEx(sub, "Country", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&location.countryID), 4);
        RegCloseKey(sub);
        RegSetValueEx(key, "CurrentID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), 4);
        State().currentLocation = id;
    }
    RegCloseKey(key);
    return ok;
}

} // namespace qrt

LONG lineInitialize(HLINEAPP* app, HINSTANCE, LINECALLBACK callback, LPCSTR, DWORD* devices) {
    if (!app || !callback || !devices)
        return Err(LINEERR_INVALPOINTER);
    const std::vector<Device> found = ReadDevices();
    if (found.empty())
        return Err(LINEERR_NODEVICE);
    auto entry = std::make_shared<App>();
    entry->callback = callback;
    entry->window = qrt::NewWindowHandle();
    Telephony& t = State();
    HLINEAPP handle;
    {
        std::lock_guard lock(t.guard);
        handle = t.nextHandle++;
        t.apps[handle] = entry;
    }
    // Line messages reach the application on this thread, as its message loop or waits take them.
    qrt::RegisterMessageTarget(entry->window, GetCurrentThreadId(),
                               [](HWND, UINT message, WPARAM w, LPARAM) -> LRESULT {
                                   if (message == kDeliverMessage)
                                       Deliver(static_cast<HLINEAPP>(w));
                                   return 0;
                               });
    *app = handle;
    *devices = static_cast<DWORD>(found.size());
    return 0;
}

LONG lineShutdown(HLINEAPP app) {
    std::vector<HCALL> calls;
    HWND window = nullptr;
    {
        std::lock_guard lock(State().guard);
        auto it = State().apps.find(app);
        if (it == State().apps.end())
            return Err(LINEERR_INVALAPPHANDLE);
        window = it->second->window;
        for (const auto& [handle, call] : State().calls)
            if (call->app == app)
                calls.push_back(handle);
    }
    for (HCALL call : calls)
        lineDeallocateCall(call);
    std::lock_guard lock(State().guard);
    for (auto it = State().lines.begin(); it != State().lines.end();)
        it = it->second.app == app ? State().lines.erase(it) : std::next(it);
    State().apps.erase(app);
    qrt::UnregisterMessageTarget(window);
    return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP, DWORD device, DWORD low, DWORD high, DWORD* version, void*) {
    if (!version)
        return Err(LINEERR_INVALPOINTER);
    if (device >= ReadDevices().size())
        return Err(LINEERR_BADDEVICEID);
    if (low > TAPI_VERSION_1_4 || high < TAPI_VERSION_1_3)
        return Err(LINEERR_INCOMPATIBLEAPIVERSION);
    *version = std::min(high, TAPI_VERSION_1_4);
    return 0;
}

LONG lineGetDevCaps(HLINEAPP, DWORD device, DWORD, DWORD, LINEDEVCAPS* caps) {
    const std::vector<Device> devices = ReadDevices();
    if (!caps)
        return Err(LINEERR_INVALPOINTER);
    if (device >= devices.size())
        return Err(LINEERR_BADDEVICEID);
    caps->lineName = devices[device].name;
    caps->bearerModes = LINEBEARERMODE_VOICE | LINEBEARERMODE_PASSTHROUGH;
    caps->mediaModes = LINEMEDIAMODE_DATAMODEM;
    caps->lineFeatures = LINEFEATURE_MAKECALL;
    caps->devCapFlags = devices[device].devCapFlags;
    return 0;
}

LONG lineGetAddressCaps(HLINEAPP, DWORD device, DWORD address, DWORD, DWORD, LINEADDRESSCAPS* caps) {
    if (!caps)
        return Err(LINEERR_INVALPOINTER);
    if (device >= ReadDevices().size() || address != 0)
        return Err(LINEERR_BADDEVICEID);
    caps->addrCapFlags = LINEADDRCAPFLAGS_PARTIALDIAL;
    return 0;
}

LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD, DWORD, DWORD_PTR instance, DWORD, DWORD,
              const LINECALLPARAMS*) {
    if (!line)
        return Err(LINEERR_INVALPOINTER);
    if (device >= ReadDevices().size())
        return Err(LINEERR_BADDEVICEID);
    std::lock_guard lock(State().guard);
    if (!State().apps.count(app))
        return Err(LINEERR_INVALAPPHANDLE);
    for (const auto& [handle, open] : State().lines)
        if (open.device == device)
            return Err(LINEERR_ALLOCATED); // one owner per modem
    const HLINE handle = State().nextHandle++;
    State().lines[handle] = Line{app, device, instance};
    *line = handle;
    return 0;
}

LONG lineClose(HLINE line) {
    std::vector<HCALL> calls;
    {
        std::lock_guard lock(State().guard);
        if (!State().lines.count(line))
            return Err(LINEERR_INVALLINEHANDLE);
        for (const auto& [handle, call] : State().calls)
            if (call->line == line)
                calls.push_back(handle);
    }
    for (HCALL call : calls)
        lineDeallocateCall(call);
    std::lock_guard lock(State().guard);
    State().lines.erase(line);
    return 0;
}

LONG lineSetStatusMessages(HLINE line, DWORD, DWORD) {
    std::lock_guard lock(State().guard);
    return State().lines.count(line) ? 0 : Err(LINEERR_INVALLINEHANDLE);
}

LONG lineGetAddressStatus(HLINE line, DWORD address, LINEADDRESSSTATUS* status) {
    if (!status)
        return Err(LINEERR_INVALPOINTER);
    std::lock_guard lock(State().guard);
    if (!State().lines.count(line) || address != 0)
        return Err(LINEERR_INVALLINEHANDLE);
    const bool busy = std::any_of(State().calls.begin(), State().calls.end(),
                                  [&](const auto& entry) { return entry.second->line == line; });
    status->addressFeatures = busy ? DWORD{0} : DWORD{LINEADDRFEATURE_MAKECALL};
    return 0;
}

LONG lineGetID(HLINE line, DWORD, HCALL call, DWORD select, VARSTRING* id, LPCSTR deviceClass) {
    if (!id || !deviceClass || strcasecmp(deviceClass, "comm/datamodem") != 0)
        return Err(LINEERR_INVALPARAM);
    const std::vector<Device> devices = ReadDevices();
    if (select == LINECALLSELECT_CALL) {
        std::shared_ptr<Call> found = FindCall(call);
        if (!found)
            return Err(LINEERR_INVALCALLHANDLE);
        std::lock_guard lock(found->guard);
        if (found->state != LINECALLSTATE_CONNECTED || found->port == INVALID_HANDLE_VALUE)
            return Err(LINEERR_OPERATIONUNAVAIL);
        id->handle = qrt::DuplicateCommHandle(found->port);
        id->deviceName = found->modem.name;
        id->connectLine = found->connectLine;
        return 0;
    }
    std::lock_guard lock(State().guard);
    auto it = State().lines.find(line);
    if (it == State().lines.end() || it->second.device >= devices.size())
        return Err(LINEERR_INVALLINEHANDLE);
    id->handle = nullptr;
    id->deviceName = devices[it->second.device].name;
    return 0;
}

LONG lineMakeCall(HLINE line, HCALL* call, LPCSTR address, DWORD, const LINECALLPARAMS*) {
    if (!call)
        return Err(LINEERR_INVALPOINTER);
    const CString number = address ? address : "";
    if (!IsDialable(number))
        return Err(LINEERR_INVALADDRESS);
    const std::vector<Device> devices = ReadDevices();
    auto entry = std::make_shared<Call>();
    {
        std::lock_guard lock(State().guard);
        auto it = State().lines.find(line);
        if (it == State().lines.end() || it->second.device >= devices.size())
            return Err(LINEERR_INVALLINEHANDLE);
        for (const auto& [handle, open] : State().calls)
            if (open->line == line)
                return Err(LINEERR_CALLUNAVAIL);
        entry->handle = State().nextHandle++;
        entry->line = line;
        entry->app = it->second.app;
        entry->device = it->second.device;
        entry->instance = it->second.instance;
        entry->modem = devices[it->second.device];
        State().calls[entry->handle] = entry;
    }
    const DWORD request = State().nextRequest++;
    entry->requests.emplace_back(request, number);
    entry->worker = std::thread(RunCall, entry);
    *call = entry->handle;
    return static_cast<LONG>(request);
}

LONG lineDial(HCALL call, LPCSTR address, DWORD) {
    std::shared_ptr<Call> found = FindCall(call);
    if (!found)
        return Err(LINEERR_INVALCALLHANDLE);
    const CString number = address ? address : "";
    if (number.empty() || !IsDialable(number))
        return Err(LINEERR_INVALADDRESS);
    const DWORD request = State().nextRequest++;
    {
        std::lock_guard lock(found->guard);
        if (!(found->features & LINECALLFEATURE_DIAL))
            return Err(LINEERR_OPERATIONUNAVAIL);
        found->features = 0;
        found->requests.emplace_back(request, number);
    }
    found->wake.notify_all();
    return static_cast<LONG>(request);
}

LONG lineDrop(HCALL call, LPCSTR, DWORD) {
    std::shared_ptr<Call> found = FindCall(call);
    if (!found)
        return Err(LINEERR_INVALCALLHANDLE);
    HANDLE port;
    {
        std::lock_guard lock(found->guard);
        found->dropped = true;
        port = found->port;
    }
    found->wake.notify_all();
    if (port != INVALID_HANDLE_VALUE)
        PurgeComm(port, PURGE_RXABORT | PURGE_TXABORT); // ends a wait for the modem's answer
    if (found->worker.joinable() && found->worker.get_id() != std::this_thread::get_id())
        found->worker.join();
    ClosePort(*found);
    const DWORD request = State().nextRequest++;
    Post(*found, LINE_REPLY, request, 0, 0);
    SetState(*found, LINECALLSTATE_IDLE, 0, 0);
    return static_cast<LONG>(request);
}

LONG lineDeallocateCall(HCALL call) {
    std::shared_ptr<Call> found = FindCall(call);
    if (!found)
        return Err(LINEERR_INVALCALLHANDLE);
    bool dropped;
    {
        std::lock_guard lock(found->guard);
        dropped = found->dropped;
    }
    if (!dropped)
        lineDrop(call, nullptr, 0);
    if (found->worker.joinable())
        found->worker.join();
    std::lock_guard lock(State().guard);
    State().calls.erase(call);
    return 0;
}

LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status) {
    if (!status)
        return Err(LINEERR_INVALPOINTER);
    std::shared_ptr<Call> found = FindCall(call);
    if (!found)
        return Err(LINEERR_INVALCALLHANDLE);
    std::lock_guard lock(found->guard);
    status->callState = found->state;
    status->callFeatures = found->features;
    return 0;
}

LONG lineGetCountry(DWORD countryID, DWORD, std::vector<LINECOUNTRYENTRY>* countries) {
    if (!countries)
        return Err(LINEERR_INVALPOINTER);
    countries->clear();
    for (const Country& c : kCountries)
        if (countryID == 0 || c.id == countryID)
            countries->push_back({c.id, c.id, c.name});
    return countries->empty() ? Err(LINEERR_INVALCOUNTRYCODE) : 0;
}

LONG lineGetTranslateCaps(HLINEAPP, DWORD, LINETRANSLATECAPS* caps) {
    if (!caps)
        return Err(LINEERR_INVALPOINTER);
    caps->locations = ReadLocations(caps->currentLocationID);
    return 0;
}

LONG lineSetCurrentLocation(HLINEAPP, DWORD location) {
    DWORD current = 0;
    const std::vector<LINELOCATIONENTRY> locations = ReadLocations(current);
    if (std::none_of(locations.begin(), locations.end(),
                     [&](const LINELOCATIONENTRY& l) { return l.permanentLocationID == location; }))
        return Err(LINEERR_INVALLOCATION);
    State().currentLocation = location;
    return 0;
}

LONG lineTranslateAddress(HLINEAPP, DWORD device, DWORD, LPCSTR canonical, DWORD, DWORD options,
                          LINETRANSLATEOUTPUT* output) {
    if (!output || !canonical)
        return Err(LINEERR_INVALPOINTER);
    if (device >= ReadDevices().size())
        return Err(LINEERR_BADDEVICEID);
    DWORD currentId = 0;
    const std::vector<LINELOCATIONENTRY> locations = ReadLocations(currentId);
    const LINELOCATIONENTRY& here = *std::find_if(locations.begin(), locations.end(), [&](const auto& l) {
        return l.permanentLocationID == currentId;
    });
    CString text = canonical;
    CString dialable;
    if (!text.empty() && text[0] == '+') {
        // "+C (A) N"
        const size_t open = text.find('(');
        const size_t close = text.find(')');
        if (open == CString::npos || close == CString::npos || close < open)
            return Err(LINEERR_INVALADDRESS);
        const DWORD country = static_cast<DWORD>(std::strtoul(text.c_str() + 1, nullptr, 10));
        CString area = text.substr(open + 1, close - open - 1);
        CString number = text.substr(close + 1);
        number.erase(0, number.find_first_not_of(' '));
        if (options & LINETRANSLATEOPTION_FORCELOCAL)
            dialable = number;
        else if (country == here.countryID)
            dialable = area == here.cityCode ? number : CString(country == 1 ? "1" : "0") + area + number;
        else
            dialable = CString(here.countryID == 1 ? "011" : "00") + std::to_string(country) + area + number;
    } else {
        dialable = text;
    }
    dialable = here.outsideAccess + dialable;
    if (!IsDialable(dialable))
        return Err(LINEERR_INVALADDRESS);
    output->dialableString = dialable;
    output->displayableString = dialable;
    return 0;
}

LONG lineGetDevConfig(DWORD device, std::vector<BYTE>* config, LPCSTR deviceClass) {
    const std::vector<Device> devices = ReadDevices();
    if (!config || !deviceClass)
        return Err(LINEERR_INVALPOINTER);
    if (device >= devices.size())
        return Err(LINEERR_BADDEVICEID);
    COMMCONFIG record{};
    DWORD size = sizeof record;
    if (!GetDefaultCommConfig(devices[device].port.c_str(), &record, &size))
        return Err(LINEERR_OPERATIONFAILED);
    config->assign(reinterpret_cast<BYTE*>(&record), reinterpret_cast<BYTE*>(&record) + sizeof record);
    return 0;
}

LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, LPCSTR deviceClass) {
    const std::vector<Device> devices = ReadDevices();
    if (!config || !deviceClass)
        return Err(LINEERR_INVALPOINTER);
    if (device >= devices.size())
        return Err(LINEERR_BADDEVICEID);
    if (size < sizeof(COMMCONFIG))
        return Err(LINEERR_INVALPARAM);
    COMMCONFIG record;
    std::memcpy(&record, config, sizeof record);
    return SetDefaultCommConfig(devices[device].port.c_str(), &record, sizeof record)
               ? 0
               : Err(LINEERR_INVALPARAM);
}
