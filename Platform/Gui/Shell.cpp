#include "Platform/Gui/Shell.h"

#include "Platform/Processes/ChildReaper.h"
#include "Platform/Processes/DetachedStart.h"
#include "Platform/Text/TextConversion.h"

#include <mutex>

extern char** environ;

namespace
{
std::mutex openerLock;
Platform::ShellOpener replacedOpener; // guarded by openerLock

bool StartProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The page or file opened lives on its own: the program that asked may end first, and a
    // Ctrl-C of it or a pipe it writes into are none of the opener's.
    pid_t pid = Platform::SpawnDetached(argv[0], true, argv.data(), environ, nullptr);
    if (pid < 0)
        return false;
    // The opener may run as long as the program it opens: it is reaped when it ends, not waited
    // for here.
    Platform::ReapWhenItEnds(pid);
    return true;
}

bool Empty(LPCWSTR text)
{
    return !text || !*text;
}
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int)
{
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    if ((!Empty(verb) && Platform::Utf16ToUtf8(verb) != "open") || !Empty(parameters) || !Empty(directory) ||
        Empty(file))
        return result(SE_ERR_NOASSOC);
    std::string target = Platform::Utf16ToUtf8(file);
    // The opener would take a leading dash as one of its options.
    if (target[0] == '-')
        target = "./" + target;
    std::vector<std::string> arguments{"xdg-open", target};
    Platform::ShellOpener opener;
    {
        std::lock_guard<std::mutex> guard(openerLock);
        opener = replacedOpener;
    }
    bool started = opener ? opener(arguments) : StartProgram(arguments);
    return result(started ? 42 : SE_ERR_FNF);
}

namespace Platform
{
void ReplaceShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> guard(openerLock);
    replacedOpener = std::move(opener);
}
}
