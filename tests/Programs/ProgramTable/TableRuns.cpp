/*
 * Carries one row of the program table from its scratch folder to its outcome. Prepared makes a
 * numbered folder and picks the machine root, the Placed it returns fills the marks in a command's
 * arguments and runs it, and Said and EndedWithAnExit read the result. CheckInParallel calls
 * checks from several threads, so the run counter is atomic and the map of turns is used under a
 * mutex.
 */
#include "tests/Programs/ProgramTable/TableRuns.h"

#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sched.h>
#include <thread>

namespace ProgramTable
{
namespace
{
namespace fs = std::filesystem;

std::string Replaced(std::string text, const std::string& mark, const std::string& by)
{
    // The search resumes behind the inserted text, so a replacement that holds the mark itself
    // cannot loop: "a" replaced by "aa" in "ba" gives "baa" and ends.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// The processors the test may run on (a CI run pins it to some), two at least.
unsigned Processors()
{
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(2, CPU_COUNT(&allowed)) : 2;
}
}

std::string Placed::Fill(const std::string& text) const
{
    std::string filled = Replaced(text, "{dir}", Dir);
    filled = Replaced(filled, "{bin}", TestSupport::BuiltFilesFolder());
    filled = Replaced(filled, "{source}", TestSupport::SourcePath(""));
    // The value goes in last, so a "{dir}" or "{bin}" inside the value under test reaches the
    // program unchanged.
    return Replaced(filled, "{}", Value);
}

RunOutcome Placed::Run(const Command& command, const RunBounds& bounds) const
{
    std::vector<std::string> arguments;
    for (const std::string& argument : command.Arguments)
        arguments.push_back(Fill(argument));
    std::string program = command.Program[0] == '/' ? command.Program : TestSupport::BuiltFile(command.Program);
    RunBounds bounded = bounds;
    // The command's own StopAfter always replaces the caller's, whereas a MachineRoot given by the
    // caller wins over Root.
    bounded.StopAfter = command.StopAfter;
    if (bounded.MachineRoot.empty())
        bounded.MachineRoot = Root;
    return ProgramTable::Run(program, arguments, bounded);
}

std::string Placed::Shown(const Command& command) const
{
    std::string line = command.Program;
    for (const std::string& argument : command.Arguments)
        line += " '" + Fill(argument) + "'";
    std::string shown;
    for (unsigned char c : line)
    {
        // The byte is unsigned, so 0xE9 prints as the four characters \xE9 and not as a
        // sign-extended number.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return shown;
}

Placed Prepared(const ProgramRows& program, const std::string& value)
{
    static std::atomic<int> runs{0};
    const std::string dir = TestSupport::MachineRoot() + "/table/" + std::to_string(++runs);
    const char* shared = std::getenv("TOLVAR_ROOT");
    Placed placed{dir, value, program.Beside && shared ? shared : dir + "/root"};
    fs::create_directories(placed.Dir + "/root");
    if (program.Prepare)
        program.Prepare(placed.Dir, value);
    return placed;
}

std::string Said(const RunOutcome& outcome)
{
    return outcome.Ending() + "; it said:\n" + outcome.Words();
}

bool EndedWithAnExit(const RunOutcome& outcome)
{
    return !outcome.Hung && outcome.Signal == 0 && outcome.ExitCode >= 0;
}

void CheckInParallel(const std::vector<std::function<void()>>& checks)
{
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        // Each worker claims an index before testing it, so no check runs twice. With 3 checks and
        // 2 workers the counter ends at 5.
        for (size_t i = next++; i < checks.size(); i = next++)
            checks[i]();
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < Processors(); ++i)
        threads.emplace_back(worker);
    // The workers use `next` and `checks` by reference, so they must end before this returns.
    for (std::thread& thread : threads)
        thread.join();
}

std::vector<std::shared_ptr<void>> StartBeside(const std::function<bool(const ProgramRows&)>& running)
{
    std::vector<std::shared_ptr<void>> kept;
    for (const ProgramRows& program : Programs())
        if (program.Beside && running(program))
            kept.push_back(program.Beside());
    return kept;
}

std::unique_lock<std::mutex> TurnOf(const ProgramRows& program)
{
    static std::mutex lock;
    static std::map<const ProgramRows*, std::mutex> turns;
    // An empty lock owns no mutex, so the caller goes on at once.
    if (!program.Beside)
        return {};
    std::lock_guard<std::mutex> hold(lock);
    return std::unique_lock<std::mutex>(turns[&program]);
}
}
