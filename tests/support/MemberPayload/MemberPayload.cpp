// What a member of the access group would like a root process to run: loaded as a library (its
// constructor runs at the load) or started as a program, it leaves a file beside itself that
// names the account it ran as ("ran-as-<uid>"), so that a test sees whether anything of the
// member's ran, and as whom.
#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
void LeaveMark(const std::string& self)
{
    std::string mark = self.substr(0, self.rfind('/') + 1) + "ran-as-" + std::to_string(geteuid());
    int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

#ifdef MEMBER_PAYLOAD_PROGRAM
std::string OwnFile()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}
#else
__attribute__((constructor)) void OnLoad()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&OnLoad), &info) && info.dli_fname)
        LeaveMark(info.dli_fname);
}
#endif
}

#ifdef MEMBER_PAYLOAD_PROGRAM
int main()
{
    LeaveMark(OwnFile());
    return 0;
}
#endif
