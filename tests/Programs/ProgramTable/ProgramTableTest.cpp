// Every program of the table, as a user with bad input meets it: each file it writes put where it
// cannot be written, what its usual work prints sent to a full disk, each number at its type's
// extremes and one past them, each text not UTF-8, and its usual work under ever smaller
// address-space limits. What it said and how it ended must be the truth: a non-zero exit that
// names what failed, a number taken exactly or refused, a text kept or refused, never a signal.
// One test process runs a whole kind of row.
#include "tests/Programs/ProgramTable/ProgramRun.h"
#include "tests/Programs/ProgramTable/ProgramTable.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>

namespace
{
using namespace ProgramTable;
namespace fs = std::filesystem;

std::string Replaced(std::string text, const std::string& mark, const std::string& by)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// A run's scratch folder, the machine root its commands share (one of its own, or the test's
// for a program with others beside it), and the value it tries, put into a command.
struct Placed
{
    std::string Dir;
    std::string Value;
    std::string Root;

    std::string Fill(const std::string& text) const
    {
        std::string filled = Replaced(text, "{dir}", Dir);
        filled = Replaced(filled, "{bin}", TestSupport::BuiltFilesFolder());
        filled = Replaced(filled, "{source}", TestSupport::SourcePath(""));
        return Replaced(filled, "{}", Value);
    }

    RunOutcome Run(const Command& command, const RunBounds& bounds = {}) const
    {
        std::vector<std::string> arguments;
        for (const std::string& argument : command.Arguments)
            arguments.push_back(Fill(argument));
        std::string program = command.Program[0] == '/' ? command.Program : TestSupport::BuiltFile(command.Program);
        RunBounds bounded = bounds;
        bounded.StopAfter = command.StopAfter;
        bounded.MachineRoot = Root;
        return ProgramTable::Run(program, arguments, bounded);
    }

    // The command as a user would type it, bytes that are not text shown as \xNN.
    std::string Shown(const Command& command) const
    {
        std::string line = command.Program;
        for (const std::string& argument : command.Arguments)
            line += " '" + Fill(argument) + "'";
        std::string shown;
        for (unsigned char c : line)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : escaped;
        }
        return shown;
    }
};

// A fresh scratch folder for one run, prepared by the program's rows.
Placed Prepared(const ProgramRows& program, const std::string& value)
{
    static std::atomic<int> runs{0};
    const std::string dir = TestSupport::MachineRoot() + "/table/" + std::to_string(++runs);
    Placed placed{dir, value, program.Beside ? TestSupport::MachineRoot() : dir + "/root"};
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

// The processors the test may run on (a CI run pins it to some), two at least.
unsigned Processors()
{
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(2, CPU_COUNT(&allowed)) : 2;
}

// Every check on as many threads as the test has processors: the rows are independent, each
// run having a machine root of its own.
void CheckInParallel(const std::vector<std::function<void()>>& checks)
{
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i = next++; i < checks.size(); i = next++)
            checks[i]();
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < Processors(); ++i)
        threads.emplace_back(worker);
    for (std::thread& thread : threads)
        thread.join();
}

// The programs beside those of `running` (a program whose rows the test runs), kept until the
// test ends.
std::vector<std::shared_ptr<void>> StartBeside(const std::function<bool(const ProgramRows&)>& running)
{
    std::vector<std::shared_ptr<void>> kept;
    for (const ProgramRows& program : Programs())
        if (program.Beside && running(program))
            kept.push_back(program.Beside());
    return kept;
}

// The runs of a program with others beside it take turns; any other program's go at once.
std::unique_lock<std::mutex> TurnOf(const ProgramRows& program)
{
    static std::mutex lock;
    static std::map<const ProgramRows*, std::mutex> turns;
    if (!program.Beside)
        return {};
    std::lock_guard<std::mutex> hold(lock);
    return std::unique_lock<std::mutex>(turns[&program]);
}

// A check of each row of one kind, each naming its program.
template <class Row>
std::vector<std::function<void()>> ChecksOf(std::vector<Row> ProgramRows::*kind,
                                            const std::function<void(const ProgramRows&, const Row&)>& check)
{
    std::vector<std::function<void()>> checks;
    for (const ProgramRows& program : Programs())
        for (const Row& row : program.*kind)
            checks.push_back([&program, &row, check] {
                SCOPED_TRACE(program.Name);
                std::unique_lock<std::mutex> turn = TurnOf(program);
                check(program, row);
            });
    return checks;
}

TEST(ProgramTable, AFileThatCannotBeWrittenFailsTheRunAndIsNamed)
{
    const auto beside = StartBeside([](const ProgramRows& program) { return !program.Files.empty(); });
    CheckInParallel(ChecksOf<FileRow>(&ProgramRows::Files, [](const ProgramRows& program, const FileRow& row) {
        {
            // Each place a user could give that cannot take it: in a folder that is missing (for a
            // folder, which a program may make with its parents, below a file), the wrong kind of
            // entry, and a file of /proc that refuses every write.
            const bool file = row.Kind == Place::File;
            for (const char* place : {file ? "{dir}/missing/out" : "{dir}/a-file/out",
                                      file ? "{dir}/a-folder" : "{dir}/a-file", "/proc/version"})
            {
                Placed run = Prepared(program, "");
                fs::create_directory(run.Dir + "/a-folder");
                std::ofstream(run.Dir + "/a-file") << "a file\n";
                run.Value = run.Fill(place);
                RunOutcome outcome = run.Run(row.Run);
                SCOPED_TRACE(run.Shown(row.Run));
                EXPECT_TRUE(EndedWithAnExit(outcome) && outcome.ExitCode != 0) << Said(outcome);
                EXPECT_NE(outcome.Words().find(run.Value), std::string::npos)
                    << "the place is not named: " << Said(outcome);
            }
        }
    }));
}

TEST(ProgramTable, OutputThatCannotBeWrittenFailsTheRunAndIsSaid)
{
    std::vector<std::function<void()>> checks;
    for (const ProgramRows& program : Programs())
        checks.push_back([&program] {
            // A program that runs until it is stopped is stopped on what it prints.
            if (!program.Usual.StopAfter.empty())
                return;
            SCOPED_TRACE(program.Name);
            Placed run = Prepared(program, "");
            const RunOutcome printed = run.Run(program.Usual);
            SCOPED_TRACE(run.Shown(program.Usual));
            ASSERT_TRUE(EndedWithAnExit(printed)) << Said(printed);
            if (printed.Output.empty() || printed.ExitCode != 0)
                return;
            // The same work again, its listing going to a disk that is full.
            RunBounds bounds;
            bounds.FullOutput = true;
            RunOutcome outcome = Prepared(program, "").Run(program.Usual, bounds);
            EXPECT_TRUE(EndedWithAnExit(outcome) && outcome.ExitCode != 0) << Said(outcome);
            EXPECT_NE(outcome.Errors.find("standard output"), std::string::npos)
                << "the lost output is not named: " << Said(outcome);
        });
    CheckInParallel(checks);
}

struct Extremes
{
    const char* Smallest;
    const char* Largest;
    const char* BelowSmallest;
    const char* AboveLargest;
};

Extremes ExtremesOf(NumberType type)
{
    switch (type)
    {
    case NumberType::Hex8:
        return {"0", "ff", "-1", "100"};
    case NumberType::Hex16:
        return {"0", "ffff", "-1", "10000"};
    case NumberType::Int8:
        return {"-128", "127", "-129", "128"};
    case NumberType::UInt8:
        return {"0", "255", "-1", "256"};
    case NumberType::Int16:
        return {"-32768", "32767", "-32769", "32768"};
    case NumberType::UInt16:
        return {"0", "65535", "-1", "65536"};
    case NumberType::Int32:
        return {"-2147483648", "2147483647", "-2147483649", "2147483648"};
    case NumberType::UInt32:
        return {"0", "4294967295", "-1", "4294967296"};
    case NumberType::Int64:
        return {"-9223372036854775808", "9223372036854775807", "-9223372036854775809", "9223372036854775808"};
    case NumberType::UInt64:
        return {"0", "18446744073709551615", "-1", "18446744073709551616"};
    case NumberType::Float:
        return {"-3.40282347e+38", "3.40282347e+38", "-3.4028236e+38", "3.4028236e+38"};
    case NumberType::Double:
        return {"-1.7976931348623157e+308", "1.7976931348623157e+308", "-1.8e+308", "1.8e+308"};
    }
    return {};
}

TEST(ProgramTable, ANumberAtItsTypesExtremesOrOnePastIsTakenExactlyOrRefused)
{
    const auto beside = StartBeside([](const ProgramRows& program) { return !program.Numbers.empty(); });
    CheckInParallel(ChecksOf<NumberRow>(&ProgramRows::Numbers, [](const ProgramRows& program, const NumberRow& row) {
        {
            const Extremes extremes = ExtremesOf(row.Type);
            const std::pair<const char*, Verdict> tries[] = {{extremes.Smallest, row.AtSmallest},
                                                             {extremes.Largest, row.AtLargest},
                                                             {extremes.BelowSmallest, Verdict::Refused},
                                                             {extremes.AboveLargest, Verdict::Refused}};
            for (const auto& [number, verdict] : tries)
            {
                Placed run = Prepared(program, number);
                RunOutcome outcome = run.Run(row.Run);
                SCOPED_TRACE(run.Shown(row.Run));
                ASSERT_TRUE(EndedWithAnExit(outcome)) << Said(outcome);
                if (verdict == Verdict::Refused)
                {
                    EXPECT_NE(outcome.ExitCode, 0) << "taken: " << Said(outcome);
                    EXPECT_NE(outcome.Words().find(number), std::string::npos)
                        << "refused without naming the number: " << Said(outcome);
                    continue;
                }
                if (!row.Shown)
                {
                    EXPECT_EQ(outcome.ExitCode, 0) << "refused: " << Said(outcome);
                    continue;
                }
                std::string seen = outcome.Words();
                if (!row.ReadBack.Program.empty())
                    seen = run.Run(row.ReadBack).Words();
                EXPECT_NE(seen.find(row.Shown(number)), std::string::npos)
                    << "not taken as " << row.Shown(number) << ": " << Said(outcome) << "\nread back:\n"
                    << seen;
            }
        }
    }));
}

TEST(ProgramTable, TextThatIsNotUtf8IsKeptByteForByteOrRefused)
{
    // A Latin-1 letter, bytes UTF-8 never has, an encoded surrogate, an overlong slash.
    const std::string texts[] = {"caf\xE9", "\xFF\xFE", "\xED\xA0\x80", "\xC0\xAF"};
    const auto beside = StartBeside([](const ProgramRows& program) { return !program.Texts.empty(); });
    CheckInParallel(ChecksOf<TextRow>(&ProgramRows::Texts, [&texts](const ProgramRows& program, const TextRow& row) {
        for (const std::string& text : texts)
        {
            Placed run = Prepared(program, text);
            RunOutcome outcome = run.Run(row.Run);
            SCOPED_TRACE(run.Shown(row.Run));
            ASSERT_TRUE(EndedWithAnExit(outcome)) << Said(outcome);
            if (row.Expect == Verdict::Refused)
            {
                EXPECT_NE(outcome.ExitCode, 0) << "taken: " << Said(outcome);
                EXPECT_FALSE(outcome.Errors.empty() && outcome.Logged.empty())
                    << "refused without a message: " << Said(outcome);
                continue;
            }
            EXPECT_EQ(outcome.ExitCode, 0) << Said(outcome);
            std::string seen = row.ReadBack.Program.empty() ? outcome.Words() : run.Run(row.ReadBack).Words();
            EXPECT_NE(seen.find(text), std::string::npos) << "not kept byte for byte:\n" << seen;
        }
    }));
}

TEST(ProgramTable, UnderASmallAddressSpaceEachProgramEndsWithAnExitAndSaysWhy)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << "a sanitizer build's shadow memory cannot be reserved under an address-space limit";
    const auto beside = StartBeside([](const ProgramRows&) { return true; });
    std::vector<std::function<void()>> checks;
    for (const ProgramRows& program : Programs())
        checks.push_back([&program] {
            SCOPED_TRACE(program.Name);
            std::unique_lock<std::mutex> turn = TurnOf(program);
            Placed run = Prepared(program, "");
            const RunOutcome unlimited = run.Run(program.Usual);
            SCOPED_TRACE(run.Shown(program.Usual));
            ASSERT_TRUE(EndedWithAnExit(unlimited)) << Said(unlimited);
            // From where the loader cannot map the program up a megabyte at a time (the band where
            // it loads but its work does not fit is narrow), or the program's own step, until the
            // usual work ends as it does without a limit: every failure on the way must be an exit
            // that says why.
            for (uint64_t megabytes = 8; megabytes <= 512; megabytes += program.UsualStepMiB)
            {
                Placed limited = Prepared(program, "");
                RunBounds bounds;
                bounds.AddressSpace = megabytes << 20;
                RunOutcome outcome = limited.Run(program.Usual, bounds);
                SCOPED_TRACE(std::to_string(megabytes) + " MiB");
                EXPECT_TRUE(EndedWithAnExit(outcome)) << Said(outcome);
                if (outcome.ExitCode == unlimited.ExitCode)
                    break;
                EXPECT_FALSE(outcome.Errors.empty() && outcome.Logged.empty())
                    << "failed without a word: " << Said(outcome);
            }
        });
    CheckInParallel(checks);
}
}
