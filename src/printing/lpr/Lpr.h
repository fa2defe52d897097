// The exports of the LPR client library qrtlpr (RFC 1179 client), by name, and the function types the
// port monitor binds them with. Every call returns -1 on failure (the receive calls 0 when nothing
// arrived in time) and leaves a code of LprError (CLprClient.h) for LprGetLastError.
//
// Calling order: LprInit before first use in the process (a thread that called it keeps its own error
// code), then per job LprOpen, the setters, one command family, LprClose or LprAbort; LprDeinit once per
// LprInit. A job is printed only when LprClose returned 0 after its data files were sent.
#pragma once

#include "printing/lpr/CLprClient.h"

extern "C" {
int LprInit();
int LprDeinit();
int LprOpen(const char* host, const char* queue, int timeoutSeconds);
int LprClose(int handle);
int LprAbort(int handle);
int LprSetUser(int handle, const char* user);
int LprSetClass(int handle, const char* jobClass);
int LprSetJobName(int handle, const char* jobName);
int LprSetMail(int handle, const char* mailUser);
int LprSetTitle(int handle, const char* title);
int LprSetIndent(int handle, int indent);
int LprSetWidth(int handle, int width);
int LprSetPrintType(int handle, int printType);
long LprSetSize(int handle, long size);
int LprPrintWaiting(int handle);
long LprSendFile(int handle, const char* path);
long LprSendFileAs(int handle, const char* path, const char* sourceName);
long LprSendDataBuffer(int handle, const char* data, long length);
long LprSendDataCallback(int handle, LprProducer producer);
int LprShortList(int handle, const char* list);
int LprLongList(int handle, const char* list);
int LprRecvListBuffer(int handle, char* buffer, int capacity);
long LprRecvListCallback(int handle, LprConsumer consumer);
int LprRemove(int handle, const char* list);
int LprRemoveResponseBuffer(int handle, char* buffer, int capacity);
long LprRemoveResponseCallback(int handle, LprConsumer consumer);
int LprGetLastError();
}

using PFN_LprSetPrintType = int (*)(int, int);
using PFN_LprSetUser = int (*)(int, const char*);
using PFN_LprSendFile = long (*)(int, const char*);
using PFN_LprSendFileAs = long (*)(int, const char*, const char*);
using PFN_LprSetJobName = int (*)(int, const char*);
using PFN_LprClose = int (*)(int);
using PFN_LprInit = int (*)();
using PFN_LprDeinit = int (*)();
using PFN_LprOpen = int (*)(const char*, const char*, int);
using PFN_LprGetLastError = int (*)();
