#pragma once
// The main write path of each program that keeps data, for the tables of data under faults (an
// I/O error at any call, a kill at any moment, two writers at once): what a run needs made
// first, the run itself, and what the program keeps, read back in words as the next run reads
// it. A path is made afresh, in a machine root of its own, for every run a table makes.
#include "tests/support/RunProgram.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DataFaults
{
class WritePath
{
public:
    virtual ~WritePath() = default;
    // Makes what a run needs in the machine root (empty), and the program's data as it was
    // before the run.
    virtual void Prepare() = 0;
    // The folder whose calls a fault counts: the one the program writes.
    virtual std::string Folder() const = 0;
    // One run of the program to its end. `variant` (0 or 1) chooses between two different new
    // states, for two writers at once.
    virtual TestSupport::ProgramResult Run(int variant = 0) = 0;
    // What the program keeps, in words, as read by the next run.
    virtual std::string Observe() = 0;
    // Whether a failed run may leave `observed`, neither the data as it was (`old`) nor as a
    // whole run leaves it (`whole`): a step that keeps data in several places, each written
    // whole, and tells of the part done. None by default.
    virtual bool LeavesPartTold(const std::string& observed, const std::string& old, const std::string& whole,
                                const TestSupport::ProgramResult& run) const
    {
        return false;
    }
};

struct WritePathRow
{
    const char* Name;
    // Runs only as root (the driver replacer and the device host's rebinding).
    bool RootOnly;
    // Whether a machine root prepared once may be copied for each run: no process of the path
    // lives on between runs, and nothing it keeps names the machine root.
    bool Copied;
    // The path in the machine root `root`, not prepared.
    std::function<std::unique_ptr<WritePath>(const std::string& root)> Make;
};

// Every path, by name: "registry value", "settings document", "skin save", "skin generator",
// "replacer manifest", "replacer not-bound", "installation", "uninstallation".
const std::vector<WritePathRow>& WritePathRows();
const WritePathRow& WritePathNamed(const std::string& name);

// The paths of one row, each made ready in a machine root of its own: a copy of one prepared
// once where the row allows, else prepared anew.
class PreparedPaths
{
public:
    explicit PreparedPaths(const WritePathRow& row);
    ~PreparedPaths();
    PreparedPaths(const PreparedPaths&) = delete;
    PreparedPaths& operator=(const PreparedPaths&) = delete;

    std::unique_ptr<WritePath> In(const std::string& root);

private:
    const WritePathRow& mRow;
    std::string mTemplate; // the machine root prepared once, or empty
};
}
