#include "Platform/Core/FailureExit.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace Platform
{
namespace
{
const char* endingProgram = "";
int endingStatus = 1;

// Written with write(2): the handler may run because memory ran out.
void Say(const char* text)
{
    for (size_t left = std::strlen(text); left > 0;)
    {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

[[noreturn]] void EndWithMessage()
{
    const char* reason = "an exception nobody caught";
    if (std::exception_ptr failure = std::current_exception())
    {
        try
        {
            std::rethrow_exception(failure);
        }
        catch (const std::exception& caught)
        {
            reason = caught.what();
        }
        catch (...)
        {
        }
    }
    Say(endingProgram);
    Say(": cannot go on: ");
    Say(reason);
    Say("\n");
    _exit(endingStatus);
}
}

void ExitOnUncaughtException(const char* program, int status)
{
    endingProgram = program;
    endingStatus = status;
    std::set_terminate(EndWithMessage);
}

namespace
{
// From the moment this library is loaded, before the libraries loaded after it make their static
// objects and before main: under a small address space even the first of those can fail, when
// the C++ run time could not set its memory for exceptions aside, and nothing could be thrown.
// The program's own call names it later.
const bool installedAtLoad = [] {
    ExitOnUncaughtException(program_invocation_short_name, 1);
    return true;
}();
}
}
