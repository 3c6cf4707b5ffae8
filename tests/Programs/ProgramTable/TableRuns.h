#pragma once
// How the program table's tests run a row: each run in a scratch folder of its own with the
// value it tries, in a machine root of its own (or, for a program with others beside it, the one
// those run in), several rows at once.
#include "tests/Programs/ProgramTable/ProgramRun.h"
#include "tests/Programs/ProgramTable/ProgramTable.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ProgramTable
{
// A run's scratch folder, the machine root its commands share (one of its own, or the test's
// for a program with others beside it), and the value it tries, put into a command.
struct Placed
{
    std::string Dir;
    std::string Value;
    std::string Root;

    std::string Fill(const std::string& text) const;
    RunOutcome Run(const Command& command, const RunBounds& bounds = {}) const;
    // The command as a user would type it, bytes that are not text shown as \xNN.
    std::string Shown(const Command& command) const;
};

// A fresh scratch folder for one run, prepared by the program's rows. A program with others
// beside it runs in the machine root that TOLVAR_ROOT names, where those run.
Placed Prepared(const ProgramRows& program, const std::string& value);

// How a run ended and all it said, for failure messages.
std::string Said(const RunOutcome& outcome);
bool EndedWithAnExit(const RunOutcome& outcome);

// Every check on as many threads as the test has processors: the rows are independent, each
// run having a machine root of its own.
void CheckInParallel(const std::vector<std::function<void()>>& checks);

// The programs beside those of `running` (a program whose rows the test runs), kept until the
// test ends.
std::vector<std::shared_ptr<void>> StartBeside(const std::function<bool(const ProgramRows&)>& running);

// The runs of a program with others beside it take turns; any other program's go at once.
std::unique_lock<std::mutex> TurnOf(const ProgramRows& program);
}
