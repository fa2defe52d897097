// The library's exports: one process-wide client over real sockets. No exception crosses them.
#include "printing/lpr/Lpr.h"

#include "printing/lpr/LprSocketTransport.h"

namespace {

// Builds the one client on the first call from any export. C++ runs this static initialisation
// once even when several threads make their first call together, so every export shares one set of
// tables and one socket transport. That transport reads QRT_LPD_PORT only here, once per process.
CLprClient& Client() {
    // Never destroyed: a caller's own static object may end the library's use from its destructor (the
    // port monitor wakes its spooler thread, which ends its session here), and the process's exit runs
    // such destructors in no order this library can know.
    static CLprClient& client = *new CLprClient(std::make_unique<CLprSocketTransport>());
    return client;
}

// Runs one client call and turns any exception into -1, the library's failure value. The return
// type is the call's own (int or long), so the -1 converts to either. The catch path records no
// error code, so LprGetLastError keeps whatever the client had set before the throw.
template <typename Call> auto Guarded(Call call) noexcept -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        return -1; // out of memory: the tables stay as they were
    }
}

} // namespace

extern "C" {
// Each LprInit is to be matched by one LprDeinit. The calling thread gets its own error record for
// as long as its Init is in force.
int LprInit() {
    return Guarded([] { return Client().Init(); });
}
int LprDeinit() {
    return Guarded([] { return Client().Deinit(); });
}
// The lambdas capture the arguments by reference. This holds because Guarded runs them before the
// export returns, so the caller's pointers are still live.
int LprOpen(const char* host, const char* queue, int timeoutSeconds) {
    return Guarded([&] { return Client().Open(host, queue, timeoutSeconds); });
}
int LprClose(int handle) {
    return Guarded([&] { return Client().Close(handle); });
}
int LprAbort(int handle) {
    return Guarded([&] { return Client().Abort(handle); });
}
int LprSetUser(int handle, const char* user) {
    return Guarded([&] { return Client().SetUser(handle, user); });
}
int LprSetClass(int handle, const char* jobClass) {
    return Guarded([&] { return Client().SetClass(handle, jobClass); });
}
int LprSetJobName(int handle, const char* jobName) {
    return Guarded([&] { return Client().SetJobName(handle, jobName); });
}
int LprSetMail(int handle, const char* mailUser) {
    return Guarded([&] { return Client().SetMail(handle, mailUser); });
}
int LprSetTitle(int handle, const char* title) {
    return Guarded([&] { return Client().SetTitle(handle, title); });
}
int LprSetIndent(int handle, int indent) {
    return Guarded([&] { return Client().SetIndent(handle, indent); });
}
int LprSetWidth(int handle, int width) {
    return Guarded([&] { return Client().SetWidth(handle, width); });
}
int LprSetPrintType(int handle, int printType) {
    return Guarded([&] { return Client().SetPrintType(handle, printType); });
}
// Guarded returns long here, so a caught exception yields -1L like the other failures of this
// call.
long LprSetSize(int handle, long size) {
    return Guarded([&] { return Client().SetSize(handle, size); });
}
int LprPrintWaiting(int handle) {
    return Guarded([&] { return Client().PrintWaiting(handle); });
}
long LprSendFile(int handle, const char* path) {
    return Guarded([&] { return Client().SendFile(handle, path); });
}

long LprSendFileAs(int handle, const char* path, const char* sourceName) {
    return Guarded([&] { return Client().SendFileAs(handle, path, sourceName); });
}
long LprSendDataBuffer(int handle, const char* data, long length) {
    return Guarded([&] { return Client().SendDataBuffer(handle, data, length); });
}
long LprSendDataCallback(int handle, LprProducer producer) {
    return Guarded([&] { return Client().SendDataCallback(handle, producer); });
}
int LprShortList(int handle, const char* list) {
    return Guarded([&] { return Client().ShortList(handle, list); });
}
int LprLongList(int handle, const char* list) {
    return Guarded([&] { return Client().LongList(handle, list); });
}
int LprRecvListBuffer(int handle, char* buffer, int capacity) {
    return Guarded([&] { return Client().RecvListBuffer(handle, buffer, capacity); });
}
long LprRecvListCallback(int handle, LprConsumer consumer) {
    return Guarded([&] { return Client().RecvListCallback(handle, consumer); });
}
int LprRemove(int handle, const char* list) {
    return Guarded([&] { return Client().Remove(handle, list); });
}
int LprRemoveResponseBuffer(int handle, char* buffer, int capacity) {
    return Guarded([&] { return Client().RemoveResponseBuffer(handle, buffer, capacity); });
}
long LprRemoveResponseCallback(int handle, LprConsumer consumer) {
    return Guarded([&] { return Client().RemoveResponseCallback(handle, consumer); });
}
// Reading the library slot clears it, so a second call returns 0 until another failure is recorded
// there.
int LprGetLastError() {
    return Guarded([] { return Client().GetLastError(); });
}
}
