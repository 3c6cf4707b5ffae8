#pragma once
// The event log, over syslog (the source name as ident; errors as LOG_ERR, warnings as
// LOG_WARNING, the rest as LOG_INFO) and, for tests and people, one line per entry in
// log/events.log of the machine root: the time (UTC), the source, the type and the text,
// separated by tabs; a tab, a line break or a backslash in the text is written as "\t", "\n",
// "\r" or "\\", so that every entry stays one line. Any thread.
#include "Platform/Core/Handles.h"

#include <chrono>
#include <string>

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

using PSID = void*;

// The local machine only (a server name fails with ERROR_INVALID_PARAMETER), a source name of
// at least one character. Closed with DeregisterEventSource.
HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName);
BOOL DeregisterEventSource(HANDLE eventLog);
// One entry whose text is the insertion strings joined by blanks (there are no message files
// here). The category, event id, user and data block are not kept. An entry the file cannot
// take whole (a full disk, a read-only file) leaves the file as it was: FALSE, with the cause as
// the last error.
BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid, WORD stringCount,
                  DWORD dataSize, LPCWSTR* strings, LPVOID data);

namespace Platform
{
// The log file's path: <root>/log/events.log.
std::string EventLogFile();
// An entry's time as the log writes it, "1969-12-31T23:00:03.560Z": the same form on every
// date the wall clock can give, before 1970 and past 2038 too.
std::string EventLogStamp(std::chrono::sys_time<std::chrono::milliseconds> time);

// The longest text one entry of the system's programs holds, in UTF-16 units.
constexpr size_t kEventTextLimit = 255;
// How many of the `length` units of `text` such an entry keeps: at most `limit`, never ending
// between the two halves of a surrogate pair.
size_t EventTextLength(const WCHAR* text, size_t length, size_t limit = kEventTextLimit);
}
