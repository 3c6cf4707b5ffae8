#pragma once
// The shell's "open" verb: a document, folder or web address opened with the desktop's
// preferred program, which `xdg-open` finds. The opener is started with an argument list, never
// through a shell, so that no character of the path can change what runs.
#include "Platform/Gui/GuiTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of ShellExecuteW of 32 and below.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

// With the verb "open" (or none) and neither parameters nor a directory: starts the opener
// for `file` and returns a value above 32 once it has opened it: it ended with status 0, or still
// runs after 5 s (the program it opened in the foreground). SE_ERR_FNF when the opener cannot be
// started; SE_ERR_NOASSOC when it ended otherwise (no program opens the file), for any other
// verb, or for parameters or a directory. `window` and `show` are not used.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

namespace Platform
{
// What became of an opener started by StartOpening.
enum class OpenerState
{
    Running,
    Opened, // it ended with status 0
    Failed  // it ended otherwise: nothing opened the file
};
// "open" of `file` as ShellExecuteW does it, without waiting for the opener: null when the
// opener cannot be started (or `file` is empty), else its state, which changes once, when the
// opener ends (read it from any thread). For a caller that must go on meanwhile, a window that
// must not stop answering while a browser starts or the opener takes its time to fail.
std::shared_ptr<const std::atomic<OpenerState>> StartOpening(LPCWSTR file);

// Opens with a program and these arguments (the first is the program); true when it opened.
using ShellOpener = std::function<bool(const std::vector<std::string>& arguments)>;
// Test hook: ShellExecuteW calls `opener` in place of starting the program; an empty one
// brings back the default, which runs the program found on PATH, takes its exit status as the
// answer (as above) and reaps it when it ends.
void ReplaceShellOpener(ShellOpener opener);
}
