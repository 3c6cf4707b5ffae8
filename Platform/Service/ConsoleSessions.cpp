/*
 * Finds the id of the active console session, from logind's seat0 or, where logind is not used,
 * from the number in the session file. UsesLogind makes that choice for the query and for
 * SessionWatch alike. On the logind side the session's name passes through SessionNumbers, which
 * has to outlive the single query for a name to keep its id; on the file side SessionIdOfText
 * reads the number directly. A failed lookup on either side gives kNoConsoleSession. SessionWatch
 * reports only that something may have changed and carries no id.
 */
#include "Platform/Service/ConsoleSessions.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/WtsApi32.h"

#include <systemd/sd-login.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform
{
namespace
{
// The highest number a decimal name may keep. The numbers handed out start right above it, so the
// two kinds cannot collide.
constexpr DWORD kLastOwnNumber = 0x7FFFFFFF;

// logind's answer for seat0.
class LogindSource : public LoginSource
{
public:
    bool ActiveSession(std::string* name) override
    {
        char* session = nullptr;
        if (sd_seat_get_active("seat0", &session, nullptr) < 0 || !session)
            return false;
        *name = session;
        free(session);
        return true;
    }
};

// The session file, beside the services' sockets in their folder, root's alone: members of the
// access group, who share the run folder, can put nothing there. It is believed only where
// nobody but root (or the caller) could have written it: the folder and the file are theirs and
// writable by nobody else, and no link is followed on the way.
FileDescriptor OpenSessionFile()
{
    std::string ignored;
    FileDescriptor run{OpenAccessFolder(RunFolder(), &ignored)};
    if (!run)
        return {};
    // Opened relative to the run folder's descriptor, so the folder checked above is the one
    // searched, even if its path is renamed meanwhile.
    FileDescriptor folder{
        openat(run.Get(), kServiceControlFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!folder || !OnlyOwnerChanges(folder.Get()))
        return {};
    FileDescriptor file{OpenRegularFileAt(folder.Get(), kSessionFileName, O_RDONLY)};
    if (!file || !OnlyOwnerChanges(file.Get()))
        return {};
    return file;
}

DWORD FileSessionId()
{
    FileDescriptor file = OpenSessionFile();
    if (!file)
        return kNoConsoleSession;
    // A session number is a few digits: a bigger file is not one.
    char text[64];
    ssize_t size = read(file.Get(), text, sizeof text);
    // A full buffer may hold only the start of a longer text, so at most 63 bytes are accepted.
    if (size < 0 || size == static_cast<ssize_t>(sizeof text))
        return kNoConsoleSession;
    return SessionIdOfText(std::string(text, static_cast<size_t>(size)));
}
}

DWORD SessionNumbers::IdOf(const std::string& name)
{
    // A leading zero is refused because "07" and "7" are different names and would otherwise share
    // the id 7. Ten digits at most keep strtoull far from overflow; a name such as "2147483648"
    // passes here but exceeds kLastOwnNumber and is numbered like a word.
    bool decimal = !name.empty() && name.size() <= 10 && name[0] != '0' &&
                   name.find_first_not_of("0123456789") == std::string::npos;
    if (decimal)
    {
        unsigned long long number = std::strtoull(name.c_str(), nullptr, 10);
        if (number <= kLastOwnNumber)
            return static_cast<DWORD>(number);
    }
    std::lock_guard<std::mutex> guard(mLock);
    // The first such name, say "c2", gets 0x80000000 and the next new one 0x80000001; asking for
    // "c2" again finds its entry here.
    auto known = mOwn.find(name);
    if (known != mOwn.end())
        return known->second;
    // Past 0xFFFFFFFE every further name would be none; two billion names do not occur.
    DWORD id = mNext < kNoConsoleSession - 1 ? mNext++ : kNoConsoleSession - 1;
    mOwn.emplace(name, id);
    return id;
}

DWORD ActiveSessionId(LoginSource& source, SessionNumbers& numbers)
{
    std::string name;
    if (!source.ActiveSession(&name))
        return kNoConsoleSession;
    return numbers.IdOf(name);
}

DWORD SessionIdOfText(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return kNoConsoleSession;
    size_t last = text.find_last_not_of(" \t\r\n");
    // For " 12\n" first is 1 and last is 2, which leaves "12". Blanks between digits stay in and
    // are refused below.
    std::string digits = text.substr(first, last - first + 1);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return kNoConsoleSession;
    unsigned long long id = std::strtoull(digits.c_str(), nullptr, 10);
    // "4294967294" is the highest id accepted; "4294967295" also has ten digits but is the value
    // that means no session.
    return id < kNoConsoleSession ? static_cast<DWORD>(id) : kNoConsoleSession;
}

std::string ConsoleSessionFile()
{
    return ServiceControlFolder() + "/" + kSessionFileName;
}

bool UsesLogind()
{
    const char* setting = std::getenv("TOLVAR_LOGIND");
    if (setting && std::strcmp(setting, "off") == 0)
        return false;
    char** seats = nullptr;
    // On an error the count is negative, so the loop does not run and seats is still null, which
    // free accepts.
    int count = sd_get_seats(&seats);
    bool seat0 = false;
    for (int i = 0; i < count; ++i)
    {
        // The loop goes on after seat0 is found, because each name has to be freed as well as the
        // array.
        seat0 = seat0 || std::strcmp(seats[i], "seat0") == 0;
        free(seats[i]);
    }
    free(seats);
    return seat0;
}

struct SessionWatch::Monitor
{
    sd_login_monitor* Logind = nullptr;
    int Inotify = -1;
};

SessionWatch::SessionWatch() : mMonitor(std::make_unique<Monitor>())
{
    if (UsesLogind())
    {
        if (sd_login_monitor_new(nullptr, &mMonitor->Logind) < 0)
            mMonitor->Logind = nullptr;
        // Returns even when the monitor could not be made: the session file is not the source
        // here, so watching it would tell nothing. Descriptor then gives -1.
        return;
    }
    mMonitor->Inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The folder is watched instead of the file, so a session file that is created later or
    // replaced by a rename is noticed too.
    if (mMonitor->Inotify >= 0 &&
        inotify_add_watch(mMonitor->Inotify, ServiceControlFolder().c_str(),
                          IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM) < 0)
    {
        close(mMonitor->Inotify);
        mMonitor->Inotify = -1;
    }
}

SessionWatch::~SessionWatch()
{
    if (mMonitor->Logind)
        sd_login_monitor_unref(mMonitor->Logind);
    if (mMonitor->Inotify >= 0)
        close(mMonitor->Inotify);
}

int SessionWatch::Descriptor() const
{
    if (mMonitor->Logind)
        return sd_login_monitor_get_fd(mMonitor->Logind);
    return mMonitor->Inotify;
}

void SessionWatch::Consume()
{
    if (mMonitor->Logind)
    {
        sd_login_monitor_flush(mMonitor->Logind);
        return;
    }
    alignas(inotify_event) char events[4096];
    // Reads until the queue is empty, which ends the loop only because the descriptor was opened
    // with IN_NONBLOCK. The events themselves are not looked at.
    while (mMonitor->Inotify >= 0 && read(mMonitor->Inotify, events, sizeof(events)) > 0)
    {
    }
}
}

DWORD WTSGetActiveConsoleSessionId()
{
    if (!Platform::UsesLogind())
        return Platform::FileSessionId();
    // Static, so that a session name keeps its id from one call to the next. Ids of names that are
    // not numbers depend on the order in which this process met them.
    static Platform::SessionNumbers numbers;
    Platform::LogindSource source;
    return Platform::ActiveSessionId(source, numbers);
}
