#include "Platform/Gui/Shell.h"

#include "Platform/Processes/DetachedStart.h"
#include "Platform/Text/TextConversion.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// The environment the opener runs in. A root program may have been started with a user's
// environment (sudo -E): the variables that choose the program the opener starts (the browser, the
// desktop's files and settings, the home folder they are found in) are then the user's, and the
// opener would start the user's program as root. For root they are left out, HOME is root's own.
std::vector<std::string> OpenerEnvironment()
{
    std::vector<std::string> variables;
    const bool root = geteuid() == 0;
    for (char** variable = environ; *variable; ++variable)
    {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        const bool steers = name == "BROWSER" || name == "HOME" || name.rfind("XDG_", 0) == 0 ||
                            name.rfind("LD_", 0) == 0 || name == "KDEHOME" || name == "GNOME_DESKTOP_SESSION_ID";
        if (!root || !steers)
            variables.push_back(entry);
    }
    if (root)
    {
        const passwd* account = getpwuid(0);
        variables.push_back(std::string("HOME=") + (account && account->pw_dir ? account->pw_dir : "/root"));
    }
    return variables;
}

// Starts the opener and calls `ended` with whether it opened (ended with status 0) on a thread
// of its own once it ends; the opener is reaped then, also when no one waits for it any more.
// False when it cannot be started.
bool SpawnOpener(const std::vector<std::string>& arguments, std::function<void(bool opened)> ended)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> variables = OpenerEnvironment();
    std::vector<char*> envp;
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    // The page or file opened lives on its own: the program that asked may end first, and a
    // Ctrl-C of it or a pipe it writes into are none of the opener's.
    pid_t pid = Platform::SpawnDetached(argv[0], true, argv.data(), envp.data(), nullptr);
    if (pid < 0)
        return false;
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        ended(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }).detach();
    return true;
}

// The result ShellExecuteW gives for the opener.
intptr_t RunOpener(const std::vector<std::string>& arguments)
{
    auto exited = std::make_shared<std::promise<bool>>();
    std::future<bool> opened = exited->get_future();
    if (!SpawnOpener(arguments, [exited](bool ok) { exited->set_value(ok); }))
        return SE_ERR_FNF;
    if (opened.wait_for(kOpenerVerdict) != std::future_status::ready || opened.get())
        return kOpened;
    return SE_ERR_NOASSOC;
}

bool Empty(LPCWSTR text)
{
    return !text || !*text;
}

// The opener's arguments for "open" of `file`; none for another verb, parameters, a directory
// or no file.
std::optional<std::vector<std::string>> OpenerArguments(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                                        LPCWSTR directory)
{
    if ((!Empty(verb) && Platform::Utf16ToUtf8(verb) != "open") || !Empty(parameters) || !Empty(directory) ||
        Empty(file))
        return std::nullopt;
    std::string target = Platform::Utf16ToUtf8(file);
    // The opener would take a leading dash as one of its options.
    if (target[0] == '-')
        target = "./" + target;
    return std::vector<std::string>{"xdg-open", target};
}

Platform::ShellOpener ReplacedOpener()
{
    std::lock_guard<std::mutex> guard(openerLock);
    return replacedOpener;
}
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int)
{
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    std::optional<std::vector<std::string>> arguments = OpenerArguments(verb, file, parameters, directory);
    if (!arguments)
        return result(SE_ERR_NOASSOC);
    if (Platform::ShellOpener opener = ReplacedOpener())
        return result(opener(*arguments) ? kOpened : SE_ERR_FNF);
    return result(RunOpener(*arguments));
}

namespace Platform
{
std::shared_ptr<const std::atomic<OpenerState>> StartOpening(LPCWSTR file)
{
    std::optional<std::vector<std::string>> arguments = OpenerArguments(nullptr, file, nullptr, nullptr);
    if (!arguments)
        return nullptr;
    if (ShellOpener opener = ReplacedOpener())
        return opener(*arguments) ? std::make_shared<std::atomic<OpenerState>>(OpenerState::Opened) : nullptr;
    auto state = std::make_shared<std::atomic<OpenerState>>(OpenerState::Running);
    if (!SpawnOpener(*arguments, [state](bool opened) { *state = opened ? OpenerState::Opened : OpenerState::Failed; }))
        return nullptr;
    return state;
}

void ReplaceShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> guard(openerLock);
    replacedOpener = std::move(opener);
}
}
