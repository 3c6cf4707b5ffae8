/*
 * Starts programs cut loose from their starter, by two routes that reach the same state.
 * SpawnDetached describes the steps in SpawnSetup and lets posix_spawn carry them out;
 * DetachForkedChild performs them itself in a child already forked. Both clear the signal mask,
 * restore default signal actions, begin a new session, replace the three standard descriptors and
 * keep the others from the program. A step added to one route is needed in the other as well. The
 * child still has the caller as its parent, so somebody must wait for it.
 */
#include "Platform/Processes/DetachedStart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// Every signal a program can be given a disposition for.
sigset_t AllSignals()
{
    sigset_t all;
    sigemptyset(&all);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaddset(&all, signal); // the C library refuses the signals it keeps for itself
    return all;
}

// Marks every descriptor above standard error close-on-exec.
int CloseAboveStandardErrorAtExec()
{
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return 0;
    // A kernel older than 5.11.
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return errno;
    rlim_t last = limit.rlim_cur == RLIM_INFINITY ? 65536 : limit.rlim_cur;
    // Unused numbers make fcntl fail, which does not matter here; a limit of 1024 covers 3 to
    // 1023.
    for (rlim_t fd = 3; fd < last; ++fd)
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return 0;
}

// Ties the two posix_spawn objects to a scope, so they are destroyed on failure as well as on
// success; copying is off because a copy would destroy them twice.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&mAttributes);
        posix_spawn_file_actions_init(&mActions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&mActions);
        posix_spawnattr_destroy(&mAttributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Returns 0 or the error number of the first step that failed, after which no further step is
    // added. File actions run in the order added: standard error copies the /dev/null that
    // standard output has just been given, and the folder change comes last, so a relative
    // `program` path is looked up from `folder`.
    int Prepare(const char* folder)
    {
        sigset_t none, all = AllSignals();
        sigemptyset(&none);
        int error =
            posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (!error)
            error = posix_spawnattr_setsigmask(&mAttributes, &none);
        if (!error)
            error = posix_spawnattr_setsigdefault(&mAttributes, &all);
        if (!error)
            error = posix_spawn_file_actions_addopen(&mActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (!error)
            error = posix_spawn_file_actions_addopen(&mActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (!error)
            error = posix_spawn_file_actions_adddup2(&mActions, STDOUT_FILENO, STDERR_FILENO);
        if (!error)
            error = posix_spawn_file_actions_addclosefrom_np(&mActions, 3);
        if (!error && folder)
            error = posix_spawn_file_actions_addchdir_np(&mActions, folder);
        return error;
    }

    const posix_spawnattr_t* Attributes() const { return &mAttributes; }
    const posix_spawn_file_actions_t* Actions() const { return &mActions; }

private:
    posix_spawnattr_t mAttributes;
    posix_spawn_file_actions_t mActions;
};
}

pid_t SpawnDetached(const std::string& program, bool searchPath, char* const argv[], char* const envp[],
                    const char* folder)
{
    SpawnSetup setup;
    int error = setup.Prepare(folder);
    pid_t pid = -1;
    if (!error)
        error = (searchPath ? posix_spawnp : posix_spawn)(&pid, program.c_str(), setup.Actions(), setup.Attributes(),
                                                          argv, envp);
    if (error)
    {
        // posix_spawn returns its error instead of setting errno.
        errno = error;
        return -1;
    }
    return pid;
}

int DetachForkedChild(int log)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &standard, nullptr); // the C library's own signals refuse: left as they are
    if (setsid() < 0)
        return errno;
    int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0)
        return errno;
    int output = log >= 0 ? log : nothing;
    if (dup2(nothing, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
        return errno;
    // A descriptor put on itself keeps its close-on-exec flag: the three must reach the program.
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard)
        fcntl(standard, F_SETFD, 0);
    // This also marks `log` when it lies above 2; its copies on 1 and 2 stay open.
    return CloseAboveStandardErrorAtExec();
}
}
