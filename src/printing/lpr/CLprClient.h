// The client side of the line printer daemon protocol (RFC 1179): job handles over a table of 100
// slots, print jobs made of data files and a control file, queue states and job removal, and the
// per-thread error codes that LprGetLastError reports. The library's exports (Lpr.h) forward to one
// process-wide instance; tests make their own over an in-memory transport.
//
// Usage rules:
// - Every call returns -1 on failure (the receive calls 0 when nothing arrived in time) and records one
//   of the LprError codes for the calling thread (its own record after Init, else the library slot).
// - A handle is used by one thread at a time; the tables themselves are guarded (m_tablesLock), so
//   several threads may open, use and close their own handles at once, and a handle in use stays valid
//   even when another thread's last Deinit empties the tables.
// - A job counts as printed only when Close returned 0: the daemon then acknowledged the control file.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "printing/lpr/LprLink.h"

// The error codes of the library.
enum LprError : int {
    LPR_OK = 0,
    LPR_ERR_SOCKETS = 1000,
    LPR_ERR_CONNECTION = 1001,
    LPR_ERR_MEMORY = 1002,
    LPR_ERR_HOST_NOT_FOUND = 1003,
    LPR_ERR_HANDLE = 1005,
    LPR_ERR_ERROR_RECORDS = 1006,
    LPR_ERR_PROTOCOL = 1010,
    LPR_ERR_ACKNOWLEDGEMENT = 1011,
    LPR_ERR_NO_CONNECTION = 1014,
    LPR_ERR_NOT_INITIALISED = 1015,
    LPR_ERR_TOO_LONG = 1016,
    LPR_ERR_FILE = 1017,
    LPR_ERR_BEYOND_SIZE = 1018,
    LPR_ERR_STATE = 1019,
    LPR_ERR_NO_SIZE = 1020,
    LPR_ERR_MORE_THAN_SIZE = 1021,
    LPR_ERR_NO_DATA_FILE = 1022,
    LPR_ERR_SIZE_ANNOUNCED = 1023,
    LPR_ERR_NO_USER = 1024,
};

// Producer of LprSendDataCallback: fills the buffer, returns the bytes placed; 0 or less ends.
using LprProducer = int (*)(int handle, char* buffer, int capacity, int mode);
// Consumer of the receive calls: gets the text (zero-terminated), returns the bytes it consumed.
using LprConsumer = int (*)(int handle, const char* text, int length, int state);

class CLprClient {
public:
    static constexpr int kTableSize = 100;
    // RFC 1179 control-file letters by print type; the port monitor prints with 'l' (9).
    static constexpr const char* kPrintTypeLetters = "fp1234cdglnortv";

    explicit CLprClient(std::unique_ptr<ILprTransport> transport);
    ~CLprClient();
    CLprClient(const CLprClient&) = delete;
    CLprClient& operator=(const CLprClient&) = delete;

    int Init();
    int Deinit();
    int Open(const char* host, const char* queue, int timeoutSeconds);
    int Close(int handle);
    int Abort(int handle);

    int SetUser(int handle, const char* user);
    int SetClass(int handle, const char* jobClass);
    int SetJobName(int handle, const char* jobName);
    int SetMail(int handle, const char* mailUser);
    int SetTitle(int handle, const char* title);
    int SetIndent(int handle, int indent);
    int SetWidth(int handle, int width);
    int SetPrintType(int handle, int printType);
    long SetSize(int handle, long size);

    int PrintWaiting(int handle);
    long SendFile(int handle, const char* path);
    // SendFile with the name the host shows for the file (its N line) given, instead of the local path.
    long SendFileAs(int handle, const char* path, const char* sourceName);
    long SendDataBuffer(int handle, const char* data, long length);
    long SendDataCallback(int handle, LprProducer producer);

    int ShortList(int handle, const char* list);
    int LongList(int handle, const char* list);
    int RecvListBuffer(int handle, char* buffer, int capacity);
    long RecvListCallback(int handle, LprConsumer consumer);
    int Remove(int handle, const char* list);
    int RemoveResponseBuffer(int handle, char* buffer, int capacity);
    long RemoveResponseCallback(int handle, LprConsumer consumer);

    int GetLastError();

    struct Job;

private:
    std::shared_ptr<Job> Find(int handle);
    int Fail(int code);
    void Release(int handle);
    int SetText(int handle, const char* text, size_t limit, std::string Job::*field);
    bool SendLine(Job& job, const std::string& line);
    // 0 for the zero byte; LPR_ERR_PROTOCOL for another byte, LPR_ERR_ACKNOWLEDGEMENT when nothing came in
    // time, LPR_ERR_CONNECTION when the connection failed.
    int Acknowledge(Job& job);
    // The code of a step that failed: LPR_ERR_ACKNOWLEDGEMENT when its answer never came, else otherwise.
    static int StepFailure(int acknowledgement, int otherwise);
    int StartReceiveJob(Job& job);
    int AnnounceDataFile(Job& job, long size, const std::string& sourceName);
    long SendAnnounced(Job& job, const char* data, long length, int announceFailure);
    int List(int handle, int command, const char* list);
    int ReceiveBuffer(int handle, char* buffer, int capacity, bool removal);
    long ReceiveCallback(int handle, LprConsumer consumer, bool removal);

    std::unique_ptr<ILprTransport> m_transport;

    std::mutex m_tablesLock; // guards m_jobs, m_initCount, m_errorRecords, m_libraryError
    std::array<std::shared_ptr<Job>, kTableSize> m_jobs;
    int m_initCount = 0;
    // One record per Init of a thread (a thread that called Init twice has two).
    std::multimap<std::thread::id, int> m_errorRecords;
    int m_libraryError = 0;
};
