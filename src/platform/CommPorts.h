// Serial communications: the Win32 file and comm-port calls that the serial and modem plug-ins are
// written against, on termios devices (real ports, USB adapters, pseudo-terminals) and plain files.
//
// Port names. CreateFile opens "\\.\<port>": a port that starts with "/" is that device path; "COMn"
// is the device that the text value "COMn" of HKEY_LOCAL_MACHINE "HARDWARE\DEVICEMAP\SERIALCOMM" names,
// else /dev/ttyS<n-1>; USB adapters are given numbers in that map when first seen (MapSerialDevices). A port
// is opened exclusively and in raw mode. An open of a port that another handle or process has open (its
// descriptors under /proc; other users' processes only where they are visible) or that a live process
// locked in the convention of serial programs ("LCK..<device>" in /var/lock or /run/lock) fails with
// ERROR_SHARING_VIOLATION: the port is in use. While open, the port holds such a lock file itself
// (removing a stale one of an ended process, and only the very file judged stale: another program may have
// taken the name meanwhile); where the lock folder cannot be written it goes without. A lock file that
// holds no number yet may be half written: it is waited for while a process has it open (whose lock it
// then is, if no number comes) or until two seconds after its last change, with the device not yet
// opened: its writer opens the port next.
// A stale lock that this user may not remove (another user's, in a sticky folder) fails the open with
// ERROR_ACCESS_DENIED, and CommOpenRefusal names it. When the port's last handle closes, its line gets
// back the settings it had before the open (raw mode, speed, format, start/stop characters) and the lock
// file goes; RestoreOpenPortLines does the same for an end of the process that closes nothing, and from
// the first open on, every signal whose default action ends the process and that the program neither
// handles nor ignores does it too before it ends the process as it would have.
//
// Default configuration ("the port's settings as the system keeps them"): the text value "<port>:" of
// HKEY_LOCAL_MACHINE "Software\Microsoft\Windows NT\CurrentVersion\Ports" in the system's mode form
// "9600,n,8,1" with an optional ",x" (XON/XOFF) or ",p" (hardware flow control); 9600,n,8,1 without
// flow control when absent. CommConfigDialog (ui/CommConfigDialog.h) edits it.
//
// Overlapped requests complete before ReadFile, WriteFile and WaitCommEvent return (which Win32 allows:
// the call gives TRUE and the request's event is set); GetOverlappedResult then gives their outcome.
// Their waits honour the port's time-outs and end early when SetCommMask is called or the port is purged
// with an abort flag, so that one thread may read while another writes, queries and closes (a closer
// clears the event mask first; a wait started after that fails at once).
//
// A device that goes away (a USB adapter pulled, the far side of a pseudo-terminal closed) fails
// ClearCommError, WaitCommEvent, ReadFile and WriteFile with ERROR_DEVICE_NOT_CONNECTED once the bytes
// it delivered before have been read.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/FileSystem.h" // FILE_ATTRIBUTE_NORMAL
#include "platform/Synchronization.h"
#include "platform/Types.h"

enum : DWORD {
    GENERIC_READ = 0x80000000,
    GENERIC_WRITE = 0x40000000,
    FILE_SHARE_READ = 0x1,
    FILE_SHARE_WRITE = 0x2,
    OPEN_EXISTING = 3,
    FILE_FLAG_OVERLAPPED = 0x40000000,
    FILE_BEGIN = 0,
    INVALID_SET_FILE_POINTER = 0xFFFFFFFF,
};

enum : DWORD {
    ERROR_BAD_COMMAND = 22,
    ERROR_GEN_FAILURE = 31,
    ERROR_IO_INCOMPLETE = 996,
    ERROR_IO_PENDING = 997,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
};

struct OVERLAPPED {
    std::uintptr_t Internal = 0;     // the request's status: 0, or a system error code
    std::uintptr_t InternalHigh = 0; // bytes transferred
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    HANDLE hEvent = nullptr; // set when the request completes
};
using LPOVERLAPPED = OVERLAPPED*;

// name: "\\.\<port>" for a port (see above), else a file path. Ports need OPEN_EXISTING and no sharing.
HANDLE CreateFile(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                  DWORD creation, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, DWORD* written, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, DWORD* transferred, BOOL wait);
// Files only.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);

// The device control block, in the Windows layout (28 bytes).
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28, "Windows layout");

// A port's communications configuration record (52 bytes with its one provider character).
struct COMMCONFIG {
    DWORD dwSize;
    WORD wVersion;
    WORD wReserved;
    DCB dcb;
    DWORD dwProviderSubType;
    DWORD dwProviderOffset;
    DWORD dwProviderSize;
    WORD wcProviderData[1];
    WORD padding; // the record's natural alignment
};
static_assert(sizeof(COMMCONFIG) == 52, "Windows layout");

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
    DWORD flags; // fCtsHold ... fTxim; always 0 here
    DWORD cbInQue;
    DWORD cbOutQue;
};

enum : BYTE { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum : BYTE { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
enum : DWORD { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
enum : DWORD {
    RTS_CONTROL_DISABLE = 0,
    RTS_CONTROL_ENABLE = 1,
    RTS_CONTROL_HANDSHAKE = 2,
    RTS_CONTROL_TOGGLE = 3
};
enum : DWORD { PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8 };
enum : DWORD { EV_RXCHAR = 0x1, EV_BREAK = 0x40, EV_ERR = 0x80 };
enum : DWORD { MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80 };
enum : DWORD { CE_RXOVER = 0x1, CE_OVERRUN = 0x2, CE_RXPARITY = 0x4, CE_FRAME = 0x8, CE_BREAK = 0x10 };
enum : DWORD {
    SETXOFF = 1,
    SETXON = 2,
    SETRTS = 3,
    CLRRTS = 4,
    SETDTR = 5,
    CLRDTR = 6,
    SETBREAK = 8,
    CLRBREAK = 9
};

// Speeds without a termios rate fail SetCommState with ERROR_INVALID_PARAMETER; a character format
// (parity, data bits, stop bits) the device does not keep fails it with ERROR_NOT_SUPPORTED, the line left
// as it was (qrt::CommStateRefusal says which format and what the device keeps).
BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL PurgeComm(HANDLE port, DWORD flags);
// The line errors since the last call (parity, framing, overrun, break; where the driver counts them)
// and the queue counts.
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status);
// The modem's status lines; FALSE with ERROR_NOT_SUPPORTED on a device that has none (a pseudo-terminal).
BOOL GetCommModemStatus(HANDLE port, DWORD* status);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);
// Waits for an event of the mask; *events is 0 when the wait was ended by SetCommMask or a purge.
BOOL WaitCommEvent(HANDLE port, DWORD* events, LPOVERLAPPED overlapped);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL SetCommBreak(HANDLE port);
BOOL ClearCommBreak(HANDLE port);

// The default configuration of a port named without "\\.\" ("COM1", "/dev/ttyUSB0"); FALSE with
// ERROR_FILE_NOT_FOUND when no such device exists.
BOOL GetDefaultCommConfig(LPCSTR port, COMMCONFIG* config, DWORD* size);
BOOL SetDefaultCommConfig(LPCSTR port, const COMMCONFIG* config, DWORD size);

namespace qrt {

// Sees every block that ReadFile delivers from the port (through any of its handles), on the reading
// thread, after the bytes are read; an empty function removes it. false for a handle that is no port.
bool SetCommReadWatcher(HANDLE port, std::function<void(const char*, DWORD)> watcher);
// A second handle of the same open port or file (the port stays open until both are closed).
HANDLE DuplicateCommHandle(HANDLE handle);
// The device path a port name stands for ("COM2" -> "/dev/ttyS1" unless mapped); empty for a name that
// is neither "COMn" nor a path.
CString CommPortDevicePath(const CString& port);
// Gives every USB serial adapter or modem of the folder (ttyUSB<n>, ttyACM<n>) that has no port number
// yet the lowest free one in the device map, as the system numbers a device when it first appears: free
// is a number not in the map whose default device is no port. Given numbers stay with their devices
// (also while unplugged). CommPortDevicePath does this for "/dev" when a number is not in the map.
void MapSerialDevices(const CString& folder);
// What keeps a connection of the port from using the settings, for the user: empty when its device
// keeps their character format (parity, data bits, stop bits), or when the device cannot be asked now
// (missing, or held by any program, this one included: a held port is never opened to be asked).
CString CommSettingsRefusal(const CString& port, const DCB& dcb);
// Why the last SetCommState of this thread (since it last opened a port) failed with ERROR_NOT_SUPPORTED,
// for the user: "The device of COM9 cannot take Even parity with 7 data bits and 1 stop bit: it keeps no
// parity with 8 data bits and 1 stop bit." Empty when it did not fail so, or the format was not the cause.
CString CommStateRefusal();
// Why the last open of a port by this thread failed, for the user, where the error code does not say it:
// "The port's lock file /var/lock/LCK..ttyS0 is another user's and names no running program, but you may
// not remove it." (ERROR_ACCESS_DENIED), or for ERROR_SHARING_VIOLATION by a lock, the lock file and the
// running process it names: "The port's lock file /var/lock/LCK..ttyS0 names process 4242 (minicom), which
// is running." Empty otherwise.
CString CommOpenRefusal();
// Whether that refusal is for a lock file without a number that a running program has open ("The port's
// lock file /var/lock/LCK..ttyS0 holds no process number, and process 4242 (cu), which is running, has it
// open."): that program's own lock, being written or kept so, not one an ended program left.
bool CommOpenRefusedForALockBeingWritten();
// Called on the opening thread with a lock file's path when an open has judged that lock stale and is
// about to remove it: tests take the name there, as another program could. An empty function removes it.
void SetStaleLockWitness(std::function<void(const CString&)> witness);
// Puts the line of every port this process has open back as it was found and removes their lock files,
// for an end of the process that closes no handle (a stop signal's default action, the loss of the
// display; exit runs it too). The ports stay open. Safe in a signal handler.
void RestoreOpenPortLines();
// Parses and writes the mode form "9600,n,8,1[,x|,p]" of a device control block; false for bad text.
bool ParseCommMode(const CString& mode, DCB& dcb);
CString FormatCommMode(const DCB& dcb);

} // namespace qrt
