// Makes the file calls its arguments name, one after another, and prints how each ended, for the
// I/O fault shim's own tests: "create:PATH" (opens PATH anew for writing; the calls after it use
// it), "write:TEXT", "sync", "truncate:LENGTH", "close", "rename:FROM:TO", "mkdir:PATH",
// "unlink:PATH", "mkstemp:TEMPLATE".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int file = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string step = argv[i];
        const size_t colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        const std::string argument = colon == std::string::npos ? "" : step.substr(colon + 1);
        int result = -1;
        if (verb == "create")
            result = file = open(argument.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        else if (verb == "write")
            result = static_cast<int>(write(file, argument.data(), argument.size()));
        else if (verb == "sync")
            result = fsync(file);
        else if (verb == "truncate")
            result = ftruncate(file, std::atol(argument.c_str()));
        else if (verb == "close")
            result = close(file);
        else if (verb == "rename")
        {
            const size_t split = argument.find(':');
            result = rename(argument.substr(0, split).c_str(), argument.substr(split + 1).c_str());
        }
        else if (verb == "mkdir")
            result = mkdir(argument.c_str(), 0700);
        else if (verb == "unlink")
            result = unlink(argument.c_str());
        else if (verb == "mkstemp")
        {
            std::string pattern = argument;
            result = mkstemp(pattern.data());
            if (result >= 0)
                close(result);
        }
        if (result < 0)
            std::printf("%s failed: %s\n", verb.c_str(), std::strerror(errno));
        else
            std::printf("%s %d\n", verb.c_str(), verb == "write" ? result : 0);
    }
    return 0;
}
