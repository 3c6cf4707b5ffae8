// tolvar-sign as people run it: a key pair made, a file signed and verified against the
// public key and against a folder of trusted keys; a tampered file and a stranger's key
// refused; and a secret key never replaced nor readable by others.
#include "tests/support/BuildPaths.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using TestSupport::ProgramResult;

ProgramResult Sign(const std::vector<std::string>& arguments)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-sign"), arguments);
}

class SignTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::remove_all(root);
        ASSERT_TRUE(fs::create_directory(root));
        std::ofstream(file) << "a file worth signing\n";
        ASSERT_EQ(Sign({"new-key", secret, publicKey}).ExitCode, 0);
    }

    const std::string root = TestSupport::MachineRoot() + "/signing";
    const std::string file = root + "/file";
    const std::string secret = root + "/key.secret";
    const std::string publicKey = root + "/key.pub";
};

TEST_F(SignTool, SignsAndVerifiesAgainstTheKeyAndAFolderOfTrustedKeys)
{
    struct stat info;
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the secret key is its owner's alone";
    EXPECT_EQ(fs::file_size(secret), 64u);
    EXPECT_EQ(fs::file_size(publicKey), 32u);

    ProgramResult signing = Sign({"sign", secret, file});
    ASSERT_EQ(signing.ExitCode, 0) << signing.Errors;
    EXPECT_EQ(fs::file_size(file + ".sig"), 96u);
    ProgramResult verified = Sign({"verify", file, publicKey});
    EXPECT_EQ(verified.ExitCode, 0) << verified.Errors;
    EXPECT_EQ(verified.Output, file + ": valid signature\n");

    const std::string keys = root + "/trusted-keys";
    ASSERT_TRUE(fs::create_directory(keys));
    ASSERT_EQ(chmod(keys.c_str(), 0755), 0);
    fs::copy_file(publicKey, keys + "/key.pub");
    if (geteuid() == 0)
    {
        ProgramResult byFolder = Sign({"verify", file, keys});
        EXPECT_EQ(byFolder.ExitCode, 0) << byFolder.Errors;
    }
    // A folder open to its group is no folder of trusted keys.
    ASSERT_EQ(chmod(keys.c_str(), 0775), 0);
    ProgramResult open = Sign({"verify", file, keys});
    EXPECT_EQ(open.ExitCode, 1);
    EXPECT_NE(open.Errors.find(keys + ": "), std::string::npos) << open.Errors;
}

TEST_F(SignTool, RefusesATamperedFileAndAStrangersKey)
{
    ASSERT_EQ(Sign({"sign", secret, file}).ExitCode, 0);
    std::ofstream(file, std::ios::app) << "!";
    ProgramResult tampered = Sign({"verify", file, publicKey});
    EXPECT_EQ(tampered.ExitCode, 1);
    EXPECT_EQ(tampered.Errors, "tolvar-sign: " + file + ": bad signature\n");

    ASSERT_EQ(Sign({"new-key", root + "/other.secret", root + "/other.pub"}).ExitCode, 0);
    ASSERT_EQ(Sign({"sign", root + "/other.secret", file}).ExitCode, 0);
    ProgramResult stranger = Sign({"verify", file, publicKey});
    EXPECT_EQ(stranger.ExitCode, 1);
    EXPECT_EQ(stranger.Errors, "tolvar-sign: " + file + ": signed by a key that is not trusted\n");

    fs::remove(file + ".sig");
    ProgramResult unsigned_ = Sign({"verify", file, publicKey});
    EXPECT_EQ(unsigned_.ExitCode, 1);
    EXPECT_EQ(unsigned_.Errors, "tolvar-sign: " + file + ".sig: missing\n");
}

// A key pair is made whole or not at all: when the public key cannot be written, the secret key
// made before it is taken back, so that the same command can be run again once the cause is
// gone. Naming one file twice would put the public key over the secret one.
TEST_F(SignTool, ANewKeyThatFailsLeavesNothingBehind)
{
    const std::string newSecret = root + "/new.secret";
    fs::create_directory(root + "/folder");
    // What is not a regular file is not replaced by one: a device (as /dev/stdout names one), a
    // FIFO or a link the user named is left as it is.
    const std::string fifo = root + "/fifo.pub", link = root + "/link.pub";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file, link);
    for (const std::string& publicPath :
         {root + "/missing/new.pub", root + "/folder", std::string("/proc/version"), newSecret, fifo, link})
    {
        ProgramResult failed = Sign({"new-key", newSecret, publicPath});
        EXPECT_EQ(failed.ExitCode, 1) << publicPath;
        EXPECT_NE(failed.Errors.find(publicPath), std::string::npos) << failed.Errors;
        EXPECT_FALSE(fs::exists(newSecret)) << "after " << publicPath << ": " << failed.Errors;
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::file_size(file), 21u) << "the link's file is left as it was";
    ProgramResult again = Sign({"new-key", newSecret, root + "/new.pub"});
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(fs::file_size(newSecret), 64u);
}

// A disk without room for the secret key: the failure says why, and leaves nothing.
TEST_F(SignTool, AKeyTheDiskHasNoRoomForIsRefusedWithTheReason)
{
    const std::string newSecret = root + "/new.secret";
    ProgramResult failed;
    {
        TestSupport::FullDisk full;
        failed = Sign({"new-key", newSecret, root + "/new.pub"});
    }
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Errors, "tolvar-sign: cannot write " + newSecret + ": File too large\n");
    EXPECT_FALSE(fs::exists(newSecret));
    EXPECT_FALSE(fs::exists(root + "/new.pub"));
}

TEST_F(SignTool, NeverReplacesASecretKeyAndRefusesWhatIsNotOne)
{
    std::ifstream before(secret, std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    ProgramResult again = Sign({"new-key", secret, root + "/again.pub"});
    EXPECT_EQ(again.ExitCode, 1);
    std::ifstream after(secret, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), original);

    ProgramResult notAKey = Sign({"sign", publicKey, file});
    EXPECT_EQ(notAKey.ExitCode, 1);
    EXPECT_EQ(notAKey.Errors, "tolvar-sign: " + publicKey + ": not a secret key\n");
    EXPECT_FALSE(fs::exists(file + ".sig"));

    EXPECT_EQ(Sign({"sign", secret}).ExitCode, 2) << "usage";
}
}
