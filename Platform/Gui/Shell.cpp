#include "Platform/Gui/Shell.h"

#include "Platform/Processes/DetachedStart.h"
#include "Platform/Text/TextConversion.h"

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
std::mutex openerLock;
Platform::ShellOpener replacedOpener; // guarded by openerLock

// How long the opener has to say that it could not open the address. An opener that fails (no
// program for web pages, exit status 3) does so at once; one that runs on is running the browser
// it started, which may stay in the foreground until the user closes it.
constexpr auto kOpenerVerdict = std::chrono::seconds(5);
constexpr intptr_t kOpened = 42;

// The result ShellExecuteW gives for the opener.
intptr_t RunOpener(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The page or file opened lives on its own: the program that asked may end first, and a
    // Ctrl-C of it or a pipe it writes into are none of the opener's.
    pid_t pid = Platform::SpawnDetached(argv[0], true, argv.data(), environ, nullptr);
    if (pid < 0)
        return SE_ERR_FNF;
    // Reaped when it ends, also after the caller has stopped waiting for it.
    auto exited = std::make_shared<std::promise<bool>>();
    std::future<bool> opened = exited->get_future();
    std::thread([pid, exited] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        exited->set_value(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }).detach();
    if (opened.wait_for(kOpenerVerdict) != std::future_status::ready || opened.get())
        return kOpened;
    return SE_ERR_NOASSOC;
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
    if (opener)
        return result(opener(arguments) ? kOpened : SE_ERR_FNF);
    return result(RunOpener(arguments));
}

namespace Platform
{
void ReplaceShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> guard(openerLock);
    replacedOpener = std::move(opener);
}
}
