/*
 * Catches a program's start through a fanotify permission event, stops it with SIGSTOP and reads
 * what /proc tells of it. The constructor sets the watch, Next takes one start at a time and
 * records its pid in mHeld, and Release or the destructor sends SIGCONT to the pids still there.
 * When the watch failed, mFd is -1 and Next returns nothing at once.
 */
#include "tests/support/ExecHold.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/fanotify.h>
#include <unistd.h>

namespace TestSupport
{
namespace
{
// A process that is gone gives an empty string, which the readers below turn into no parts, no
// fields or no user.
std::string ReadProcFile(pid_t pid, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// An empty argument is kept, and the closing NUL adds no part: "a", NUL, NUL, "b", NUL gives "a",
// "" and "b".
std::vector<std::string> SplitAtNul(const std::string& text)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The fields of /proc/PID/stat after the program's name (which may hold blanks): state first.
std::vector<std::string> StatFields(pid_t pid)
{
    std::string stat = ReadProcFile(pid, "stat");
    // The last bracket ends the name, since the name may hold one itself: "7 (a) b) S 1" leaves "S
    // 1".
    size_t name = stat.rfind(')');
    std::istringstream rest(name == std::string::npos ? std::string() : stat.substr(name + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

uid_t EffectiveUser(pid_t pid)
{
    std::istringstream status(ReadProcFile(pid, "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
        {
            std::istringstream ids(line.substr(4));
            unsigned real = 0, effective = 0;
            if (ids >> real >> effective)
                return effective;
        }
    return static_cast<uid_t>(-1);
}
}

ExecHold::ExecHold(const std::string& program)
{
    // Permission events need a group of a content class; a plain notification group is refused
    // them.
    mFd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (mFd < 0 || fanotify_mark(mFd, FAN_MARK_ADD, FAN_OPEN_EXEC_PERM, AT_FDCWD, program.c_str()) != 0)
    {
        ADD_FAILURE() << "cannot watch the starts of " << program << ": " << std::strerror(errno);
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }
}

ExecHold::~ExecHold()
{
    // Closing the group allows what still waits for an answer.
    if (mFd >= 0)
        close(mFd);
    for (pid_t pid : mHeld)
        kill(pid, SIGCONT);
}

std::optional<HeldProcess> ExecHold::Next(int limitMs)
{
    pollfd ready{mFd, POLLIN, 0};
    fanotify_event_metadata event{};
    if (mFd < 0 || poll(&ready, 1, limitMs) != 1 || read(mFd, &event, sizeof event) != sizeof event ||
        event.vers != FANOTIFY_METADATA_VERSION)
        return std::nullopt;
    // One event per read: the buffer holds one. The stop waits until the program is in place.
    HeldProcess held;
    held.Pid = event.pid;
    // The process still waits for the answer, so the signal stays pending until the start is
    // allowed. Allowed first, it could run on before the stop.
    kill(held.Pid, SIGSTOP);
    mHeld.insert(held.Pid);
    fanotify_response allow{event.fd, FAN_ALLOW};
    EXPECT_EQ(write(mFd, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
    // The event brought an open descriptor of the program file, which is the reader's to close.
    close(event.fd);
    // Until the state reads T, /proc may still show the arguments and environment from before the
    // start.
    EXPECT_TRUE(Eventually([&] {
        std::vector<std::string> fields = StatFields(held.Pid);
        return !fields.empty() && fields[0] == "T";
    })) << "the start of process "
        << held.Pid << " did not stop";
    std::vector<std::string> fields = StatFields(held.Pid);
    // After the state: parent, group, session, terminal.
    if (fields.size() > 4)
    {
        held.Session = std::stoi(fields[3]);
        held.Terminal = std::stoi(fields[4]);
    }
    held.Arguments = SplitAtNul(ReadProcFile(held.Pid, "cmdline"));
    held.Environment = SplitAtNul(ReadProcFile(held.Pid, "environ"));
    held.User = EffectiveUser(held.Pid);
    return held;
}

void ExecHold::Release(const HeldProcess& held)
{
    // A pid is erased once, so a second release sends no signal.
    if (mHeld.erase(held.Pid))
        kill(held.Pid, SIGCONT);
}
}
