/*
 * Runs the built tolvar-reg as a user would, one process for each command, and checks its exit
 * code, output and error text. The commands of a test share nothing but the registry store under
 * the machine root, so what one sets and another gets has passed through that store. The first
 * tests cover value notations, refused input, trees, protection and the 32-bit view. The last ones
 * work on the store's file itself, damaging it or limiting its size, and check that the tool names
 * the file and leaves its contents alone.
 */
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
TestSupport::ProgramResult Reg(std::vector<std::string> arguments)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-reg"), arguments);
}

TEST(RegistryTool, ValuesRoundTripInTheirOwnNotation)
{
    const char* key = "HKLM\\System\\Tool";
    // The numbers sit at the edges of their types, such as 4294967295 (2^32 - 1) for dword and
    // -128 for int8, where a wrong width or sign would show.
    struct
    {
        const char* Type;
        const char* Data;
        const char* Shown; // as get prints it, when it differs from "Type Data"
    } cases[] = {
        {"sz", "Tolvar X \xC3\xA9", nullptr},
        {"sz", "", nullptr},
        {"dword", "0x10", "dword 16"},
        {"dword", "4294967295", nullptr},
        {"qword", "18446744073709551615", nullptr},
        {"binary", "00ff10", "binary 00FF10"},
        {"binary", "", nullptr},
        {"bool", "true", nullptr},
        {"int8", "-128", nullptr},
        {"uint16", "65535", nullptr},
        {"int32", "-5", nullptr},
        {"uint64", "18446744073709551615", nullptr},
        {"float", "0.5", nullptr},
        {"double", "48000", nullptr},
        {"double", "4.9406564584124654e-324", nullptr}, // the smallest subnormal
        {"float", "inf", nullptr},
        {"string", "a b", nullptr},
        {"bytes", "0102", nullptr},
        {"bytes", "", nullptr},
        {"empty", "", "empty"},
    };
    for (const auto& value : cases)
    {
        // Without a Shown text the blank stays even when the data is empty: an empty sz is
        // expected as "sz " and a newline. The type "empty" prints no blank, so it needs its own
        // Shown.
        std::string expected = value.Shown ? value.Shown : std::string(value.Type) + " " + value.Data;
        // Every row sets the same value, so each set must also replace the type and data the row
        // before left there.
        auto set = Reg({"set", key, "Value", value.Type, value.Data});
        ASSERT_EQ(set.ExitCode, 0) << expected << ": " << set.Errors;
        // The value was set as "Value" and is asked for as "value": names match whatever their
        // letter case.
        auto get = Reg({"get", key, "value"});
        ASSERT_EQ(get.ExitCode, 0) << expected << ": " << get.Errors;
        EXPECT_EQ(get.Output, expected + "\n");
    }
}

TEST(RegistryTool, BadInputGetsAClearErrorAndChangesNothing)
{
    // Most rows below try to overwrite this value or to name something beside it. It is read again
    // at the end, where "dword 1" shows that no refused set got through.
    ASSERT_EQ(Reg({"set", "HKLM\\System\\Tool", "Kept", "dword", "1"}).ExitCode, 0);
    struct
    {
        std::vector<std::string> Arguments;
        // 1 is a request that was understood and refused, 2 a command line that gets the usage
        // text: an unknown verb, or no arguments.
        int ExitCode;
        const char* Message;
    } cases[] = {
        {{"set", "HKLM\\System\\Tool", "Kept", "word", "1"}, 1, "unknown value type: word"},
        {{"set", "HKLM\\System\\Tool", "Kept", "int8", "200"}, 1, "not a int8 value: 200"},
        {{"set", "HKLM\\System\\Tool", "Kept", "dword", "-1"}, 1, "not a dword number: -1"},
        // The C library would skip the blank and wrap the sign into the largest value.
        {{"set", "HKLM\\System\\Tool", "Kept", "uint64", " -1"}, 1, "not a uint64 value:  -1"},
        {{"set", "HKLM\\System\\Tool", "Kept", "double", "1e999"}, 1, "not a double value: 1e999"},
        {{"set", "HKLM\\System\\Tool", "Kept", "double", "1e-999"}, 1, "not a double value: 1e-999"},
        // Beyond a float's smallest subnormal, as 1e-999 is beyond a double's: not stored as 0.
        {{"set", "HKLM\\System\\Tool", "Kept", "float", "1e-50"}, 1, "not a float value: 1e-50"},
        {{"set", "HKLM\\System\\Tool", "Kept", "binary", "abc"}, 1, "not an even number of hexadecimal digits"},
        {{"set", "HKXX\\System", "Kept", "dword", "1"}, 1, "not a key"},
        {{"set", "HKLM\\\\System", "Kept", "dword", "1"}, 1, "bad key path"},
        {{"get", "HKLM\\System\\Missing"}, 1, "cannot open HKLM\\System\\Missing: not found"},
        {{"get", "HKLM\\System\\Tool", "Missing"}, 1, "cannot read HKLM\\System\\Tool\\Missing: not found"},
        {{"delete", "HKLM\\System\\Tool", "Missing"}, 1, "not found"},
        {{"frobnicate", "HKLM\\System"}, 2, "usage:"},
        {{}, 2, "usage:"},
    };
    for (const auto& bad : cases)
    {
        auto result = Reg(bad.Arguments);
        EXPECT_EQ(result.ExitCode, bad.ExitCode) << bad.Message;
        EXPECT_NE(result.Errors.find(bad.Message), std::string::npos) << result.Errors;
    }
    EXPECT_EQ(Reg({"get", "HKLM\\System\\Tool", "Kept"}).Output, "dword 1\n");
}

// Key paths, value names and texts are stored as UTF-16: bytes that are not UTF-8 are refused
// with the reason, never stored as the text up to them (two names would become one, a delete
// would take another value). A string record keeps its bytes.
TEST(RegistryTool, TextThatIsNotUtf8IsRefusedNotStoredAsAnotherText)
{
    const std::string key = "HKLM\\Software\\Latin";
    ASSERT_EQ(Reg({"set", key, "n", "sz", "kept"}).ExitCode, 0);
    // The dump covers the whole of Software, so a key stored under a shortened name, such as
    // "odd", would show up in the comparison as well as a changed value.
    const std::string before = Reg({"dump", "HKLM\\Software"}).Output;
    struct
    {
        std::vector<std::string> Arguments;
        // Bytes that are not UTF-8 are shown as \xNN, so the message itself stays readable. The
        // names n\xE9 and n\xE8 would both become "n" if cut at the bad byte. ED A0 80 is the
        // surrogate U+D800 written in three bytes, which UTF-8 does not allow.
        const char* Message;
    } cases[] = {
        {{"set", key, "name", "sz", "caf\xE9 au lait"}, "the text is not UTF-8: caf\\xE9 au lait"},
        {{"set", key, "n\xE9", "sz", "x"}, "the value name is not UTF-8: n\\xE9"},
        {{"set", key, "n\xE8", "sz", "y"}, "the value name is not UTF-8: n\\xE8"},
        {{"set", "HKLM\\Software\\odd\xFF\xFEx", "v", "sz", "x"},
         "the key path is not UTF-8: HKLM\\Software\\odd\\xFF\\xFEx"},
        {{"delete", key, "n\xE9"}, "the value name is not UTF-8: n\\xE9"},
        {{"get", key, "n\xED\xA0\x80"}, "the value name is not UTF-8: n\\xED\\xA0\\x80"},
    };
    for (const auto& bad : cases)
    {
        auto result = Reg(bad.Arguments);
        EXPECT_EQ(result.ExitCode, 1) << bad.Message;
        // The whole error output is compared, so a second line or a raw byte in it fails the test.
        EXPECT_EQ(result.Errors, std::string("tolvar-reg: ") + bad.Message + "\n");
    }
    EXPECT_EQ(Reg({"dump", "HKLM\\Software"}).Output, before) << "nothing was stored, nothing deleted";

    // The type "string" keeps bytes where "sz" keeps UTF-16, so the lone E9 refused above is
    // accepted here and comes back unchanged.
    ASSERT_EQ(Reg({"set", key, "s", "string", "caf\xE9"}).ExitCode, 0);
    EXPECT_EQ(Reg({"get", key, "s"}).Output, "string caf\xE9\n");
}

TEST(RegistryTool, DumpsTreesAndDeletesThemUnlessProtected)
{
    // Only the deepest key is named: set makes the missing keys above it, and the dump below lists
    // Tree though no command added it.
    ASSERT_EQ(Reg({"set", "HKLM\\System\\Tree\\Instance", "LastPath", "sz", "\\\\?\\usb#vid_1a2b"}).ExitCode, 0);
    // The empty name is a value's name like others, and the dump shows it as "".
    ASSERT_EQ(Reg({"set", "HKLM\\System\\Tree\\Instance\\Attached", "", "bool", "true"}).ExitCode, 0);
    ASSERT_EQ(Reg({"add", "HKLM\\System\\Tree\\Locked"}).ExitCode, 0);
    ASSERT_EQ(Reg({"protect", "HKLM\\System\\Tree\\Locked"}).ExitCode, 0);

    auto dump = Reg({"dump", "HKLM\\System\\Tree"});
    ASSERT_EQ(dump.ExitCode, 0) << dump.Errors;
    // A key comes before its values and those before its subkeys, each key with its full path.
    // Instance is finished, with Attached below it, before Locked starts.
    EXPECT_EQ(dump.Output, "[HKLM\\System\\Tree]\n"
                           "[HKLM\\System\\Tree\\Instance]\n"
                           "  \"LastPath\" = sz \\\\?\\usb#vid_1a2b\n"
                           "[HKLM\\System\\Tree\\Instance\\Attached]\n"
                           "  \"\" = bool true\n"
                           "[HKLM\\System\\Tree\\Locked] (protected)\n");

    // The protected key lies below the one to be deleted. The error names Locked and not Tree, and
    // the equal dump afterwards shows that Instance was not deleted before the refusal.
    auto refused = Reg({"delete", "HKLM\\System\\Tree"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Errors.find("cannot delete HKLM\\System\\Tree\\Locked: it is protected"), std::string::npos)
        << refused.Errors;
    EXPECT_EQ(Reg({"dump", "HKLM\\System\\Tree"}).Output, dump.Output) << "nothing was deleted";

    // With the protection lifted, the same delete of Tree goes through. A delete with a value name
    // takes just that value, one without takes the key and all below it.
    ASSERT_EQ(Reg({"unprotect", "HKLM\\System\\Tree\\Locked"}).ExitCode, 0);
    ASSERT_EQ(Reg({"delete", "HKLM\\System\\Tree\\Instance", "LastPath"}).ExitCode, 0);
    EXPECT_EQ(Reg({"get", "HKLM\\System\\Tree\\Instance"}).Output, "");
    ASSERT_EQ(Reg({"delete", "HKLM\\System\\Tree"}).ExitCode, 0);
    EXPECT_EQ(Reg({"get", "HKLM\\System\\Tree"}).ExitCode, 1);
}

TEST(RegistryTool, TheThirtyTwoBitView)
{
    // In the 32-bit view, Software\Kestrin stands for Software\WOW6432Node\Kestrin, which is where
    // the plain path finds the value.
    ASSERT_EQ(Reg({"--view=32", "set", "HKLM\\Software\\Kestrin", "ProductCode", "uint32", "7"}).ExitCode, 0);
    EXPECT_EQ(Reg({"get", "HKLM\\Software\\WOW6432Node\\Kestrin", "ProductCode"}).Output, "uint32 7\n");
    EXPECT_EQ(Reg({"get", "HKLM\\Software\\Kestrin"}).ExitCode, 1) << "the default view takes paths as they are";

    // This makes a second key with the same name in the default view. Protecting it must not touch
    // the 32-bit one: the dumps show one protected and without values, the other unprotected with
    // its ProductCode.
    ASSERT_EQ(Reg({"add", "HKLM\\Software\\Kestrin"}).ExitCode, 0);
    auto protect = Reg({"protect", "HKLM\\Software\\Kestrin"});
    EXPECT_EQ(protect.ExitCode, 0) << protect.Errors;
    EXPECT_EQ(Reg({"dump", "HKLM\\Software\\Kestrin"}).Output, "[HKLM\\Software\\Kestrin] (protected)\n");
    // The dump prints the path as it was asked for, without WOW6432Node.
    EXPECT_EQ(Reg({"--view=32", "dump", "HKLM\\Software\\Kestrin"}).Output,
              "[HKLM\\Software\\Kestrin]\n  \"ProductCode\" = uint32 7\n");
}
}

namespace
{
std::string Contents(const std::string& path)
{
    // A folder has no bytes to read, so fixed words stand for it: comparing before and after then
    // tells whether it is still a folder.
    if (std::filesystem::is_directory(path))
        return "a folder";
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A store of many pages, its log folded in, then damaged as `damage` says.
void DamagedStore(const std::string& damage)
{
    namespace fs = std::filesystem;
    std::string store = TestSupport::MachineRoot() + "/registry.db";
    // Six texts of 3000 characters take 36000 bytes as UTF-16, so there is enough in the file for
    // a cut to lose some. ASSERT_EQ returns from the function on failure, which is why this helper
    // returns void.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Reg({"set", "HKLM\\System\\Kept", "v" + std::to_string(i), "sz", std::string(3000, 'x')}).ExitCode,
                  0);
    // The log folded into the store and gone, so that the damage is all there is.
    ASSERT_EQ(TestSupport::RunProgram("/usr/bin/sqlite3", {store, "PRAGMA wal_checkpoint(TRUNCATE);"}).ExitCode, 0);
    // Removing a file that is already gone is no error here, so it does not matter whether sqlite3
    // deleted the log when it closed the store.
    fs::remove(store + "-wal");
    fs::remove(store + "-shm");
    if (damage == "garbage")
    {
        std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(8192, '?');
    }
    else if (damage == "cut")
    {
        // The start of the file, with SQLite's header, survives, but the pages behind the cut are
        // missing. The extra 100 bytes make it end inside a page: 40960 bytes would become 20580.
        fs::resize_file(store, fs::file_size(store) / 2 + 100);
    }
    else if (damage == "folder")
    {
        // The file must go first, as a folder cannot take the name of an existing file.
        fs::remove(store);
        fs::create_directory(store);
    }
}
}

TEST(RegistryTool, ADamagedStoreGivesAClearErrorAndIsLeftAsItIs)
{
    for (std::string damage : {"garbage", "cut", "folder"})
    {
        SCOPED_TRACE(damage);
        std::string store = TestSupport::MachineRoot() + "/registry.db";
        // The round before left a damaged file, or could leave a folder, in the store's place. The
        // sets in DamagedStore need to start with a new store.
        std::filesystem::remove_all(store);
        DamagedStore(damage);
        std::string before = Contents(store);
        // A read, a write and a walk through the tree: each must report the store, and the set
        // must not replace it with a new one.
        for (const auto& arguments : std::vector<std::vector<std::string>>{
                 {"get", "HKLM\\System\\Kept", "v1"},
                 {"set", "HKLM\\System\\Kept", "v1", "dword", "1"},
                 {"dump", "HKLM\\System"},
             })
        {
            auto result = Reg(arguments);
            EXPECT_EQ(result.ExitCode, 1) << arguments[0];
            EXPECT_NE(result.Errors.find("the registry store " + store), std::string::npos)
                << arguments[0] << ": " << result.Errors;
        }
        // Compared inside EXPECT_TRUE, so that a failure does not print thousands of bytes of the
        // store.
        EXPECT_TRUE(Contents(store) == before) << "a damaged store is not written over";
    }
}

// A write the store has no room for (its disk full, here its files held to 64 KiB) fails saying
// so and naming the store's file, and leaves what the store held.
TEST(RegistryTool, AWriteTheStoreHasNoRoomForSaysSo)
{
    const std::string store = TestSupport::MachineRoot() + "/registry.db";
    ASSERT_EQ(Reg({"set", "HKLM\\System\\Kept", "v", "dword", "1"}).ExitCode, 0);
    // Past the file size limit a write raises SIGXFSZ, which would kill the tool. An ignored
    // signal stays ignored across exec, so the write fails with an error the tool can report. The
    // "sh" after the script is its $0, so "$@" starts with the tool's path. The text takes 200000
    // bytes as UTF-16, about three times the limit of 65536.
    auto full = TestSupport::RunProgram("/bin/sh", {"-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=65536 -- \"$@\"",
                                                    "sh", TestSupport::BuiltFile("tolvar-reg"), "set",
                                                    "HKLM\\System\\Kept", "large", "sz", std::string(100000, 'x')});
    EXPECT_EQ(full.ExitCode, 1);
    EXPECT_NE(full.Errors.find("the registry store " + store + " is full"), std::string::npos) << full.Errors;
    // These reads run without the limit, so they show what the failed write left in the store: the
    // old value, and no part of the large one.
    EXPECT_EQ(Reg({"get", "HKLM\\System\\Kept", "v"}).Output, "dword 1\n");
    EXPECT_EQ(Reg({"get", "HKLM\\System\\Kept", "large"}).ExitCode, 1) << "nothing of it was kept";
}
