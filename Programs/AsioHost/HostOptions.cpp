/*
 * Walks the arguments once and stores each value in the caller's HostOptions, so a failed parse
 * leaves the values read until then in place. The number readers refuse text that does not convert
 * to its last character, and give the reason in the error string. Number marks bad text as NaN,
 * which the range tests of its callers then turn down. Rules that join two options, such as --json
 * with --benchmark, wait until the loop is over, since the options may come in any order.
 */
#include "Programs/AsioHost/HostOptions.h"

#include "ASIO/Common/DriverIdentity.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Text/TextConversion.h"

#include "BenchmarkTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The largest rate a driver is asked for: its devices take whole hertz as 32-bit numbers.
constexpr double kHighestAskedRate = 4294967295.0;

// A relative library is a file of the working folder: the record is read by every host on the
// machine, from folders of their own, so it keeps the absolute path, as an installation does.
bool AbsoluteLibrary(std::string* library, std::string* error)
{
    if (library->empty())
    {
        *error = "--register: the library's name is empty";
        return false;
    }
    if ((*library)[0] == '/')
        return true;
    // getcwd allocates the string itself when given no buffer, hence the free below. The look at
    // current[1] keeps the root folder from giving two slashes: in "/" the name a.so becomes
    // "/a.so", in "/opt" it becomes "/opt/a.so".
    char* current = getcwd(nullptr, 0);
    if (!current)
    {
        *error = "--register " + *library + ": the working folder it is relative to is gone: " + std::strerror(errno);
        return false;
    }
    *library = std::string(current) + (current[1] ? "/" : "") + *library;
    std::free(current);
    return true;
}

// The record names the library every host on the machine loads: one that is not there would
// take the place of the installed driver's for all of them.
bool ExistingLibrary(const std::string& library, std::string* error)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a
    // dangling link does not.
    if (stat(library.c_str(), &info) != 0)
    {
        *error = "--register " + library + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        *error = "--register " + library + ": not a file";
        return false;
    }
    return true;
}

// `text` as a whole number, or NaN.
double Number(const char* text)
{
    char* end = nullptr;
    // strtod leaves errno alone on success, so an old value must be cleared first. Empty text
    // needs its own test, because there *end is already the closing zero. "12x" fails on *end,
    // "1e999" on ERANGE, and "inf" and "nan" on isfinite.
    errno = 0;
    double value = std::strtod(text, &end);
    if (!*text || *end || errno == ERANGE || !std::isfinite(value))
        return NAN;
    return value;
}

// `text` as a number above 0 and at most `highest`, or false with `error` saying what it must be.
bool ReadPositive(const std::string& option, const char* text, double highest, const char* what, double& value,
                  std::string* error)
{
    double number = Number(text);
    // Asked this way round because a comparison with NaN is false: bad text from Number lands in
    // the error branch, whereas "number <= 0 || number > highest" would let it through.
    if (!(number > 0 && number <= highest))
    {
        *error = option + " " + text + ": not " + what;
        return false;
    }
    value = number;
    return true;
}

bool ReadSeconds(const std::string& option, const char* text, double& seconds, std::string* error)
{
    return ReadPositive(option, text, kLongestRunSeconds, "a number of seconds above 0 and at most a year (31536000)",
                        seconds, error);
}

bool ReadRate(const std::string& option, const char* text, double& rate, std::string* error)
{
    return ReadPositive(option, text, kHighestAskedRate, "a rate in hertz above 0 and at most 4294967295", rate, error);
}

// EVERY:MS, each a number of milliseconds above 0 and at most a minute.
bool ReadLateness(const char* text, double& every, double& late, std::string* error)
{
    // Without a colon both parts become NaN and fail the range test. "500:20" gives 500 and 20;
    // "1:2:3" fails because the second part, "2:3", does not convert whole.
    const char* colon = std::strchr(text, ':');
    const std::string first = colon ? std::string(text, colon) : std::string();
    every = Number(first.c_str());
    late = colon ? Number(colon + 1) : NAN;
    if (!(every > 0 && every <= 60000 && late > 0 && late <= 60000))
    {
        *error =
            std::string("--late ") + text + ": not EVERY:MS, two numbers of milliseconds above 0 and at most 60000";
        return false;
    }
    return true;
}

bool ReadFrames(const char* text, int32_t& frames, std::string* error)
{
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // The value is held as a long long, so 2147483648 is still seen as too large here instead of
    // changing in the cast below.
    if (!*text || *end || errno == ERANGE || value < 1 || value > INT32_MAX)
    {
        *error = std::string("--buffer ") + text + ": not a whole number of frames from 1 to 2147483647";
        return false;
    }
    frames = static_cast<int32_t>(value);
    return true;
}
}

void PrintHostUsage(FILE* to)
{
    std::fprintf(to,
                 "usage: tolvar-asiohost [--register LIBRARY] [--clsid {GUID}] [--seconds S] [--buffer FRAMES]\n"
                 "                       [--rate HZ] [--rate-change HZ] [--wav FILE] [--stepped] [--verify]\n"
                 "                       [--trace FILE] [--load] [--audio-cpus] [--late EVERY:MS] [--stall MS]\n"
                 "       tolvar-asiohost --benchmark [SECONDS] [--register LIBRARY] [--clsid {GUID}] [--trace FILE]\n"
                 "                       [--load] [--json FILE] [--audio-cpus]\n");
}

bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string* error)
{
    options.clsid = CLSID_PellamASIO;
    bool jsonMissing = false;
    // The loop below has no branch for --json and would refuse it as unknown, so it is dealt with
    // first.
    options.json = TakeJsonOption(argc, argv, jsonMissing);
    if (jsonMissing)
    {
        *error = "--json: a file is missing";
        return false;
    }
    // What only a streaming run takes, as given: the benchmark picks its own rate, sizes and times.
    std::string streamingOnly;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        // Just the first such option is kept, for the error after the loop. It cannot be refused
        // here, since --benchmark may still follow.
        if (streamingOnly.empty() &&
            (a == "--seconds" || a == "--buffer" || a == "--rate" || a == "--rate-change" || a == "--wav" ||
             a == "--stepped" || a == "--verify" || a == "--late" || a == "--stall"))
            streamingOnly = a;
        // An empty name equals the field's default, so the option would look as if it had never
        // been given.
        if ((a == "--wav" || a == "--trace") && more && !*argv[i + 1])
        {
            *error = a + ": the file's name is empty";
            return false;
        }
        if (a == "--register" && more)
        {
            // The registry keeps the path as text: another path must not be recorded instead.
            options.library = argv[++i];
            if (!Platform::IsUtf8(options.library.data(), options.library.size()))
            {
                *error = "--register " + Platform::ShowUtf8(options.library) +
                         ": not UTF-8, which a library's path "
                         "is recorded in";
                return false;
            }
            if (!AbsoluteLibrary(&options.library, error) || !ExistingLibrary(options.library, error))
                return false;
        }
        else if (a == "--clsid" && more)
        {
            const char* text = argv[++i];
            std::u16string wide = Platform::Utf8ToUtf16(text, std::strlen(text));
            if (FAILED(CLSIDFromString(wide.c_str(), &options.clsid)))
            {
                *error = std::string("--clsid ") + text + ": not a class id ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})";
                return false;
            }
        }
        else if (a == "--seconds" && more)
        {
            if (!ReadSeconds(a, argv[++i], options.seconds, error))
                return false;
        }
        else if (a == "--buffer" && more)
        {
            if (!ReadFrames(argv[++i], options.buffer, error))
                return false;
        }
        else if ((a == "--rate" || a == "--rate-change") && more)
        {
            if (!ReadRate(a, argv[++i], a == "--rate" ? options.rate : options.rateChange, error))
                return false;
        }
        else if (a == "--wav" && more)
            options.wav = argv[++i];
        else if (a == "--late" && more)
        {
            if (!ReadLateness(argv[++i], options.lateEveryMs, options.lateMs, error))
                return false;
        }
        else if (a == "--stall" && more)
        {
            if (!ReadPositive(a, argv[++i], 60000, "a number of milliseconds above 0 and at most 60000",
                              options.stallMs, error))
                return false;
        }
        else if (a == "--trace" && more)
            options.trace = argv[++i];
        else if (a == "--load")
            options.load = true;
        else if (a == "--audio-cpus")
            options.audioCpus = true;
        else if (a == "--stepped")
            options.stepped = true;
        else if (a == "--verify")
            options.verify = true;
        else if (a == "--benchmark")
        {
            options.benchmark = true;
            // The seconds are optional: "--benchmark 30" reads 30, while "--benchmark --load"
            // keeps the default of 60 and leaves --load to the next round. The ++i runs only once
            // the next argument is known not to start with a dash.
            if (more && argv[i + 1][0] != '-' && !ReadSeconds(a, argv[++i], options.benchmarkSeconds, error))
                return false;
        }
        else
        {
            // A name from this list gets here only as the last argument, when `more` was false. An
            // option with a value needs its name here as well as a branch above, or a missing
            // value is reported as an unknown option.
            const bool takesValue = a == "--register" || a == "--clsid" || a == "--seconds" || a == "--buffer" ||
                                    a == "--rate" || a == "--rate-change" || a == "--wav" || a == "--trace" ||
                                    a == "--late" || a == "--stall";
            *error = a + (takesValue ? ": its value is missing" : ": not an option of the program");
            return false;
        }
    }
    if (!options.json.empty() && !options.benchmark)
    {
        *error = "--json: only with --benchmark";
        return false;
    }
    if (options.benchmark && !streamingOnly.empty())
    {
        *error = streamingOnly + ": not with --benchmark";
        return false;
    }
    return true;
}
