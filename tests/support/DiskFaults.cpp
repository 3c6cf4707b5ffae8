#include "tests/support/DiskFaults.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <linux/capability.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport
{
namespace
{
// The rights of the calling thread that pass over file modes.
constexpr uint32_t kModeRights = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Switches the calling thread's mode rights off (or on again, from what it is permitted): false
// when the thread's rights cannot be read or changed, or it had none to switch off.
bool SwitchModeRights(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0 || (!on && (data[0].effective & kModeRights) == 0))
        return false;
    data[0].effective = on ? data[0].effective | (data[0].permitted & kModeRights) : data[0].effective & ~kModeRights;
    return syscall(SYS_capset, &header, data) == 0;
}
}

FullDisk::FullDisk(off_t bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &mLimit) != 0)
        throw std::runtime_error("cannot read the file-size limit");
    mSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(bytes), mLimit.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot set the file-size limit");
}

FullDisk::~FullDisk()
{
    setrlimit(RLIMIT_FSIZE, &mLimit);
    std::signal(SIGXFSZ, mSignal);
}

ReadOnlyFiles::ReadOnlyFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
            continue;
        if (chmod(path.c_str(), info.st_mode & 0555) != 0)
            throw std::runtime_error("cannot make " + path + " read-only");
        mModes.push_back({path, info.st_mode & 07777});
    }
    mRightsDropped = SwitchModeRights(false);
}

ReadOnlyFiles::~ReadOnlyFiles()
{
    if (mRightsDropped)
        SwitchModeRights(true);
    for (const auto& [path, mode] : mModes)
        chmod(path.c_str(), mode);
}
}

namespace TestSupport
{
std::vector<std::string> MachineStoreFiles()
{
    const std::string store = Platform::MachineRoot() + "/registry.db";
    return {store, store + "-wal"};
}

void StoreElsewhere(const std::vector<ValueStoredElsewhere>& values)
{
    // tolvar-reg's --view=32 sees HKLM\Software as the 32-bit programs do.
    BOOL wow64 = FALSE;
    const std::string view = IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? "--view=32" : "--view=64";
    for (const ValueStoredElsewhere& value : values)
    {
        const std::string key = "HKLM\\" + Platform::Utf16ToUtf8(value.Key.data(), value.Key.size());
        ProgramResult written =
            RunProgram(BuiltFile("tolvar-reg"), {view, "set", key, value.Name, value.Type, value.Data});
        EXPECT_EQ(written.ExitCode, 0) << key << " " << value.Name << ": " << written.Errors;
    }
    // The log folded into the store and gone (a process keeps its store open to its end, so its
    // log stays): the store is then its one file, whatever is done to it.
    const std::string store = Platform::MachineRoot() + "/registry.db";
    ProgramResult folded = RunProgram("/usr/bin/sqlite3", {store, "PRAGMA wal_checkpoint(TRUNCATE);"});
    EXPECT_EQ(folded.ExitCode, 0) << folded.Errors;
    unlink((store + "-wal").c_str());
    unlink((store + "-shm").c_str());
}
}
