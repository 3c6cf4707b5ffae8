#include "tests/support/ThreadState.h"

#include <fstream>
#include <string>

namespace TestSupport
{
char ThreadState(pid_t tid)
{
    std::string stat;
    std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/stat"), stat);
    // The name in parentheses may hold any character: the state follows its last ')'.
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}
}
