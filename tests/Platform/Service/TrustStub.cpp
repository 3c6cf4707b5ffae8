// A compiled program for the tests of the verified start: prints who it is (TRUST_STUB_NAME,
// which differs between its builds; a build with TRUST_STUB_LINKED names the library it loads
// from its run path too), whether it leads a process session, its working folder,
// its environment and its arguments, one per line. Then, while the machine root holds a FIFO
// named "hold", it stays until that is written to and closed: a program that still runs.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char** environ;
#ifdef TRUST_STUB_LINKED
extern "C" const char* TrustStubLibrary();
#endif

int main(int argc, char** argv)
{
    char folder[PATH_MAX];
    std::printf("I am %s\n", TRUST_STUB_NAME);
#ifdef TRUST_STUB_LINKED
    std::printf("with %s\n", TrustStubLibrary());
#endif
    std::printf("session leader: %s\n", getsid(0) == getpid() ? "yes" : "no");
    std::printf("folder: %s\n", getcwd(folder, sizeof folder) ? folder : "?");
    for (char** variable = environ; *variable; ++variable)
        std::printf("environment: %s\n", *variable);
    for (int i = 0; i < argc; ++i)
        std::printf("argument: %s\n", argv[i]);
    std::fflush(stdout);
    if (const char* root = std::getenv("TOLVAR_ROOT"))
    {
        int hold = open((std::string(root) + "/hold").c_str(), O_RDONLY);
        char ignored;
        while (hold >= 0 && read(hold, &ignored, 1) > 0)
        {
        }
    }
    return 0;
}
