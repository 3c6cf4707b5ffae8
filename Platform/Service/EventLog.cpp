#include "Platform/Service/EventLog.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WallClock.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    return Platform::EventLogStamp(std::chrono::floor<std::chrono::milliseconds>(Platform::WallClockNow()));
}

// Takes the log's lock, waiting a moment at most: entries of the system's writers take turns on
// it, so that one taking back an entry never cuts another's. Members of the access group may
// read the log, and so hold its lock: a lock held longer is not waited for (a root service must
// not block on a member), and the entry is written without it.
void LockBriefly(int fd)
{
    constexpr int kTries = 50;
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        usleep(1000);
    }
}

// Removes the last `length` bytes written through `fd`, which appending left at the file's end,
// while the file still ends there.
void TakeBack(int fd, off_t length)
{
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat info;
    if (end < length || fstat(fd, &info) != 0 || info.st_size != end)
        return; // the file no longer ends with them
    while (ftruncate(fd, end - length) != 0 && errno == EINTR)
    {
    }
}

// Whether the file ends inside a line: an entry cut short whose take-back failed too (a disk
// gone bad) left part of itself there.
bool EndsInsideALine(int fd)
{
    struct stat info;
    char last = '\n';
    return fstat(fd, &info) == 0 && info.st_size > 0 && pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

// Appends the line as one entry or not at all: a write cut short (a full disk, the file grown to
// its size limit) is taken back, so that the next entry does not continue the broken one; where
// even that failed, the next entry starts on a line of its own. Each write appends as a whole and
// the writers take turns on the lock, so entries never interleave. 0, or the errno of the failure.
int AppendToFile(std::string line)
{
    std::string error;
    errno = 0;
    int folder = Platform::OpenAccessFolder(Platform::MachineRoot() + "/log", &error);
    if (folder < 0)
        return errno ? errno : EACCES; // something other than a folder in the log's place
    int fd = Platform::OpenRegularFileAt(folder, "events.log", O_RDWR | O_APPEND | O_CREAT, 0640);
    int failure = fd < 0 ? errno : 0;
    close(folder);
    if (fd < 0)
        return failure;
    LockBriefly(fd);
    if (EndsInsideALine(fd))
        line.insert(line.begin(), '\n');
    size_t done = 0;
    while (done < line.size())
    {
        ssize_t written = write(fd, line.data() + done, line.size() - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else
        {
            failure = written < 0 ? errno : EIO;
            break;
        }
    }
    if (failure && done > 0)
        TakeBack(fd, static_cast<off_t>(done));
    close(fd); // and with it the lock
    return failure;
}
}

namespace Platform
{
std::string EventLogFile()
{
    return MachineRoot() + "/log/events.log";
}

std::string EventLogStamp(std::chrono::sys_time<std::chrono::milliseconds> time)
{
    using namespace std::chrono;
    // Floored, not truncated toward 1970: before it, a time lies past the second below it.
    const sys_seconds whole = floor<seconds>(time);
    const auto milliseconds = (time - whole).count();
    const std::time_t since1970 = whole.time_since_epoch().count();
    std::tm parts{};
    gmtime_r(&since1970, &parts);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(milliseconds));
    return text;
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
    if (int failure = AppendToFile(line))
    {
        Platform::SetLastErrorFromErrno(failure);
        return FALSE;
    }
    return TRUE;
}
