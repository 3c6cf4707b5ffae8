#pragma once
// The table of every program the installation ships and of the test tools users run, with the
// arguments through which outside input reaches them: the files they write, the numbers and the
// texts they read. ProgramTableTest puts each row through its check. A program joins the table
// with a block of its own in ProgramRows.cpp (docs/tests.md says how).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ProgramTable
{
// A command line of one program. In its arguments "{}" stands for the value a row tries, "{dir}"
// for a scratch folder of the run's own, "{bin}" for the build's folder of programs and
// "{source}" for the checkout.
struct Command
{
    Command() = default;
    Command(std::string program, std::vector<std::string> arguments, std::string stopAfter = {})
        : Program(std::move(program)), Arguments(std::move(arguments)), StopAfter(std::move(stopAfter))
    {
    }

    // A program of the build by its file name, or an absolute path (a system tool).
    std::string Program;
    std::vector<std::string> Arguments;
    // For a program that runs until it is stopped: the start of the output line after which it
    // has taken its command line and is sent SIGTERM; empty for one that ends by itself.
    std::string StopAfter;
};

// Made in the run's scratch folder before the program runs, with the value the row tries.
using Preparation = std::function<void(const std::string& dir, const std::string& value)>;

// A file the program writes, or a folder it writes into. Its place is made unwritable (inside a
// missing folder, or below a file for a folder; a folder where a file is asked for or a file
// where a folder is; /proc/version): the program must end with a non-zero exit, not a signal,
// and name it.
enum class Place
{
    File,
    Folder
};
struct FileRow
{
    Command Run;
    Place Kind = Place::File;
};

// What a program does with a number: takes it exactly, or refuses it with a non-zero exit and a
// message that names it.
enum class Verdict
{
    Taken,
    Refused
};
// The number's type, whose smallest and largest values and the numbers one past them are tried
// (hexadecimal types in their digits; for the real types, the largest finite value and its
// negative, and a number one place past each).
enum class NumberType
{
    Hex8,
    Hex16,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double
};
struct NumberRow
{
    Command Run;
    NumberType Type = NumberType::Int32;
    Verdict AtSmallest = Verdict::Taken;
    Verdict AtLargest = Verdict::Taken;
    // How a taken number shows in what the program said (its output and errors, the event log)
    // or in ReadBack's output; null when the program shows no trace of it, and taking it means
    // only a successful end.
    std::function<std::string(const std::string& number)> Shown;
    Command ReadBack;
};

// A text that is not UTF-8 (a Latin-1 byte, bytes no UTF-8 has, an encoded surrogate, an
// overlong form): refused with a non-zero exit and a message, or kept byte for byte, which
// ReadBack's output (or, without one, the program's) shows.
struct TextRow
{
    Command Run;
    Verdict Expect = Verdict::Refused;
    Command ReadBack;
};

// Every row of one program, and what each run of it needs in its scratch folder.
struct ProgramRows
{
    std::string Name;
    Preparation Prepare;
    std::vector<FileRow> Files;
    std::vector<NumberRow> Numbers;
    std::vector<TextRow> Texts;
    // A run that does the program's usual work, with every program it needs beside it: it must
    // succeed (exit 0), and do the same from a folder that was deleted, under a machine root of
    // 300 characters, and with each path among its arguments spelled otherwise (relative to the
    // working folder, through a link, with "./" and, for a folder, a trailing "/"): the paths
    // are those that start with "{dir}", "{bin}" or "{source}". It is repeated under
    // address-space limits from one too small to load the program up to one the work fits in:
    // it must end with an exit status, never a signal, and a failure must say why.
    Command Usual;
    // The address space the usual work is tried in grows by this many megabytes at a time: one,
    // unless each try takes seconds and the band where the program loads is wide.
    uint64_t UsualStepMiB = 1;
    // For a program whose runs need others running beside them (the ASIO host streams from the
    // device host's pedal): starts them in the test's own machine root and answers what keeps
    // them, which ends them as it goes, after the test's last run. The program's runs then
    // happen in that machine root, one at a time. Null for a program whose runs stand alone.
    std::function<std::shared_ptr<void>()> Beside = nullptr;
    // For a program on the path: its --help, which prints its usage on standard output.
    Command Help = {};
};

const std::vector<ProgramRows>& Programs();
}
