#include "tests/support/MemberAccount.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
uid_t UnusedUid(int nth)
{
    uid_t uid = 61000;
    for (int found = -1;; ++uid)
        if (!getpwuid(uid) && ++found == nth)
            return uid;
}

bool AccessGroupOfTest(gid_t* group)
{
    return Platform::AccessGroupId(group);
}

bool BecomeMember(int nth)
{
    gid_t group;
    return AccessGroupOfTest(&group) && setgroups(1, &group) == 0 && setgid(group) == 0 && setuid(UnusedUid(nth)) == 0;
}

int AsMember(const std::function<int()>& act, int nth)
{
    pid_t child = fork();
    if (child == 0)
    {
        if (!BecomeMember(nth))
            _exit(255);
        _exit(act() & 0xFF);
    }
    int waited = 0;
    if (child < 0 || waitpid(child, &waited, 0) != child || !WIFEXITED(waited))
        return -1;
    return WEXITSTATUS(waited);
}
MemberListener::MemberListener(const std::string& place)
{
    int counted[2], ready[2];
    if (pipe(counted) != 0 || pipe(ready) != 0)
        return;
    mPid = fork();
    if (mPid == 0)
    {
        close(counted[0]);
        close(ready[0]);
        std::string own = place + ".member";
        char state = 'x';
        int listener = -1;
        if (BecomeMember())
        {
            std::string folder = own.substr(0, own.rfind('/'));
            std::string error;
            Platform::FolderDescriptor dir(folder);
            listener = Platform::BindLocalSocket(dir, folder, own.substr(own.rfind('/') + 1), &error);
            // Whatever stood at the place goes aside, where the member may move it.
            rename(place.c_str(), (place + ".aside").c_str());
            if (listener >= 0 && listen(listener, 4) == 0 && rename(own.c_str(), place.c_str()) == 0)
                state = 'r';
        }
        if (write(ready[1], &state, 1) != 1)
            _exit(1);
        for (;;)
        {
            pollfd entry{listener, POLLIN, 0};
            poll(&entry, 1, -1);
            int client = accept(listener, nullptr, nullptr);
            char bytes[256];
            ssize_t got;
            while (client >= 0 && (got = recv(client, bytes, sizeof bytes, 0)) > 0)
                if (write(counted[1], bytes, static_cast<size_t>(got)) < 0)
                    _exit(1);
        }
    }
    close(counted[1]);
    close(ready[1]);
    mCounted = counted[0];
    char state = 0;
    mBound = read(ready[0], &state, 1) == 1 && state == 'r';
    close(ready[0]);
}

MemberListener::~MemberListener()
{
    if (mPid > 0)
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mCounted >= 0)
        close(mCounted);
}

size_t MemberListener::Received() const
{
    size_t total = 0;
    char bytes[256];
    pollfd entry{mCounted, POLLIN, 0};
    while (poll(&entry, 1, 200) == 1 && entry.revents & POLLIN)
    {
        ssize_t got = read(mCounted, bytes, sizeof bytes);
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    return total;
}

RootsArgumentList::RootsArgumentList(const std::string& text)
{
    mPid = fork();
    if (mPid == 0)
    {
        const char* arguments[] = {text.c_str(), nullptr};
        // Waits on a pipe that no one writes to, until it is ended.
        int never[2];
        if (pipe(never) != 0 || dup2(never[0], 0) < 0)
            _exit(126);
        execv("/bin/cat", const_cast<char* const*>(arguments));
        _exit(127);
    }
}

RootsArgumentList::~RootsArgumentList()
{
    if (mPid > 0)
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}
}
