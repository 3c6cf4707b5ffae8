// Every program of the table, as a user with bad input meets it: each file it writes put where it
// cannot be written, what its usual work prints sent to a full disk, each number at its type's
// extremes and one past them, each text not UTF-8, and its usual work under ever smaller
// address-space limits. What it said and how it ended must be the truth: a non-zero exit that
// names what failed, a number taken exactly or refused, a text kept or refused, never a signal.
// One test process runs a whole kind of row.
#include "tests/Programs/ProgramTable/TableRuns.h"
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
    const auto beside = StartBeside([](const ProgramRows&) { return true; });
    std::vector<std::function<void()>> checks;
    for (const ProgramRows& program : Programs())
        for (const Command* command : {&program.Usual, &program.Help})
        {
            // A program that runs until it is stopped is stopped on what it prints.
            if (command->Program.empty() || !command->StopAfter.empty())
                continue;
            checks.push_back([&program, command] {
                SCOPED_TRACE(program.Name);
                std::unique_lock<std::mutex> turn = TurnOf(program);
                Placed run = Prepared(program, "");
                const RunOutcome printed = run.Run(*command);
                SCOPED_TRACE(run.Shown(*command));
                ASSERT_TRUE(EndedWithAnExit(printed) && printed.ExitCode == 0) << "no success: " << Said(printed);
                if (printed.Output.empty())
                    return;
                // The same work again, its listing going to a disk that is full, or to an output
                // that is closed.
                for (const bool closed : {false, true})
                {
                    RunBounds bounds;
                    bounds.FullOutput = !closed;
                    bounds.OutputClosed = closed;
                    RunOutcome outcome = Prepared(program, "").Run(*command, bounds);
                    SCOPED_TRACE(closed ? "closed" : "full");
                    EXPECT_TRUE(EndedWithAnExit(outcome) && outcome.ExitCode != 0) << Said(outcome);
                    EXPECT_NE(outcome.Errors.find("standard output"), std::string::npos)
                        << "the lost output is not named: " << Said(outcome);
                }
            });
        }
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
