#include "Platform/Service/EventLog.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <set>

namespace
{
struct EventSource
{
    std::string Name; // UTF-8
};

struct Sources
{
    std::mutex Lock; // also orders syslog's ident, which openlog keeps by address
    std::set<EventSource*> Open;
};

Sources& TheSources()
{
    static Sources* sources = new Sources;
    return *sources;
}

const char* TypeName(WORD type)
{
    switch (type)
    {
    case EVENTLOG_ERROR_TYPE:
        return "error";
    case EVENTLOG_WARNING_TYPE:
        return "warning";
    case EVENTLOG_AUDIT_SUCCESS:
        return "audit success";
    case EVENTLOG_AUDIT_FAILURE:
        return "audit failure";
    case EVENTLOG_SUCCESS:
        return "success";
    default:
        return "information";
    }
}

int Priority(WORD type)
{
    switch (type)
    {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE:
        return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text)
    {
        switch (c)
        {
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\\':
            line += "\\\\";
            break;
        default:
            line += c;
        }
    }
    return line;
}

std::string UtcNow()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(milliseconds));
    return text;
}

// One write of a whole line, appended: entries of several processes never interleave.
bool AppendToFile(const std::string& line)
{
    std::string error;
    int folder = Platform::OpenAccessFolder(Platform::MachineRoot() + "/log", &error);
    if (folder < 0)
        return false;
    int fd = Platform::OpenRegularFileAt(folder, "events.log", O_WRONLY | O_APPEND | O_CREAT, 0660);
    close(folder);
    if (fd < 0)
        return false;
    bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written;
}
}

namespace Platform
{
std::string EventLogFile()
{
    return MachineRoot() + "/log/events.log";
}

size_t EventTextLength(const WCHAR* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    bool splitsPair = limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF;
    return splitsPair ? limit - 1 : limit;
}
}

HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName)
{
    if ((serverName && *serverName) || !sourceName || !*sourceName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto source = new EventSource{Platform::Utf16ToUtf8(sourceName)};
    std::lock_guard<std::mutex> guard(TheSources().Lock);
    TheSources().Open.insert(source);
    return source;
}

BOOL DeregisterEventSource(HANDLE eventLog)
{
    auto source = static_cast<EventSource*>(eventLog);
    {
        std::lock_guard<std::mutex> guard(TheSources().Lock);
        if (!TheSources().Open.erase(source))
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete source;
    return TRUE;
}

BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid, WORD stringCount,
                  DWORD dataSize, LPCWSTR* strings, LPVOID data)
{
    if (stringCount && !strings)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    for (WORD i = 0; i < stringCount; ++i)
        text += (i ? " " : "") + (strings[i] ? Platform::Utf16ToUtf8(strings[i]) : std::string());
    std::lock_guard<std::mutex> guard(TheSources().Lock);
    auto source = static_cast<EventSource*>(eventLog);
    if (!TheSources().Open.count(source))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    openlog(source->Name.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
    syslog(Priority(type), "%s", text.c_str());
    closelog();
    std::string line = UtcNow() + "\t" + OneLine(source->Name) + "\t" + TypeName(type) + "\t" + OneLine(text) + "\n";
    if (!AppendToFile(line))
    {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
