// The trust check of a program and its start from the checked file: compiled stubs, signed by
// keys made here, copied into the test's machine root as the service's programs lie in an
// installation; the cases that must be refused, each with its reason and nothing started; a
// program swapped between the check and the start; and a script, which cannot start this way.
// Owners and modes are set by the test (as root, which no file mode stops).
#include "Platform/Service/CheckedProgram.h"
#include "Platform/Service/VerifiedStart.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Platform::Bytes;
using Platform::CheckedProgram;
using Platform::KeyPair;
using Platform::ProgramStart;
using Platform::StartOutcome;

// The expected reasons below spell this number out as "uid 65534".
constexpr uid_t kNobody = 65534;

// A missing file gives no bytes and no error, so callers must name a file that exists.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A failed assertion here leaves only this helper: the failure is recorded, but the calling test
// goes on.
void WriteBytes(const std::string& path, const Bytes& content, mode_t mode)
{
    std::string error;
    ASSERT_TRUE(Platform::ReplaceFile(path, content, mode, &error)) << error;
}

// Signed as the program its file name names.
void Sign(const KeyPair& key, const std::string& program, std::string role = "")
{
    // Without a role the signature names the part after the last slash: ".../programs/first" is
    // signed as "first". A test passes a role to sign a file as another program.
    if (role.empty())
        role = program.substr(program.rfind('/') + 1);
    // Signs the bytes the file has at this moment, so any later change to the program makes the
    // signature bad.
    WriteBytes(program + ".sig", key.Sign(Platform::ProgramMessage(role, ReadBytes(program))), 0644);
}

void Trust(const KeyPair& key, const std::string& name)
{
    WriteBytes(Platform::TrustedKeysFolder() + "/" + name, Bytes(key.Public().begin(), key.Public().end()), 0644);
}

// Gone from the process table: started, ended, and waited for.
bool Reaped(pid_t pid)
{
    // Signal 0 only asks whether the process exists. A zombie still does, so ESRCH proves that it
    // was also waited for.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

class VerifiedStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before Reset touches anything, and the test body does not
        // run.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: trusted programs and keys are root's";
        Reset();
    }

    // Two trusted keys, and a program of each stub signed by the first, all root's and
    // writable by root alone.
    void Reset()
    {
        // Removed rather than repaired, because the previous case may have left links, folders,
        // device nodes or other owners at these paths.
        fs::remove_all(folder);
        fs::remove_all(Platform::TrustedKeysFolder());
        // The tests take a log that exists as the sign that something started, so none may be left
        // from the case before.
        fs::remove(log);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Platform::TrustedKeysFolder().c_str(), 0755), 0);
        Trust(trusted, "first.pub");
        Trust(secondTrusted, "second.pub");
        for (const char* stub : {"first", "second"})
        {
            std::string copy = folder + "/" + stub;
            fs::copy_file(TestSupport::BuiltFile(std::string("trust_stub_") + stub), copy);
            // Sets the exact mode, whatever the built file had: the check refuses a program its
            // group or others can write.
            ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
            Sign(trusted, copy);
        }
    }

    // The arguments include the program's own name as the first. The environment is a single
    // variable, so anything inherited from the test would show in the output.
    ProgramStart Start(const std::vector<std::string>& arguments) const
    {
        ProgramStart start;
        start.Arguments = arguments;
        start.Environment = {"GREETING=hello there"};
        start.Folder = folder;
        start.LogFile = log;
        return start;
    }

    // What the started program printed, once it has ended and been reaped.
    std::string OutputOf(const StartOutcome& started) const
    {
        // Waits for the end first, so that the log is complete when it is read. The expectation is
        // not fatal, so the output is still returned for the caller to compare.
        EXPECT_TRUE(TestSupport::Eventually([&] { return Reaped(started.Pid); })) << "left a zombie";
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Must stay above program, whose initializer uses it: members are initialized in the order of
    // their declaration.
    const std::string folder = TestSupport::MachineRoot() + "/programs";
    const std::string program = folder + "/first";
    const std::string log = TestSupport::MachineRoot() + "/program.log";
    // The stranger's public key is never put into the folder of trusted keys.
    const KeyPair trusted, secondTrusted, stranger;
};

// Compares the stub's whole output, so an extra variable, a split argument or a lost empty one
// fails the test.
TEST_F(VerifiedStart, ATrustedProgramStartsWithExactlyItsArgumentsEnvironmentAndFolder)
{
    struct Case
    {
        const char* Name;
        const KeyPair& Signer;
        bool FolderGiven; // else the root folder
    };
    for (const Case& c : {Case{"the first trusted key, in the folder given", trusted, true},
                          Case{"the second trusted key, in the root folder", secondTrusted, false}})
    {
        SCOPED_TRACE(c.Name);
        Reset();
        // Replaces the signature Reset made with the one of this case's signer, to show that any
        // key in the folder counts and not just the first.
        Sign(c.Signer, program);
        CheckedProgram checked(program, "first");
        ASSERT_TRUE(checked.Trusted()) << checked.Refusal();
        // A space, quotes, a backslash and an empty argument: each would be changed or lost if the
        // arguments went through a shell.
        ProgramStart start = Start({"first", "two words", "\"quoted\" \\", ""});
        // Takes the default of ProgramStart, which the expected output shows to be "/".
        if (!c.FolderGiven)
            start.Folder = ProgramStart().Folder;
        StartOutcome started = StartCheckedProgram(checked, start);
        ASSERT_EQ(started.Error, "");
        ASSERT_GT(started.Pid, 0);
        // Always a process session of its own.
        EXPECT_EQ(OutputOf(started), std::string("I am first\n") + "session leader: yes" +
                                         "\nfolder: " + (c.FolderGiven ? folder : "/") +
                                         "\nenvironment: GREETING=hello there\n"
                                         "argument: first\nargument: two words\nargument: \"quoted\" \\\n"
                                         "argument: \n");
    }
}

// Each case starts from a sound installation and spoils one thing, so the reason must name exactly
// that. The start is tried in spite of the refusal and has to give the same reason.
TEST_F(VerifiedStart, RefusesEachUntrustedCaseWithItsReasonAndStartsNothing)
{
    const std::string keys = Platform::TrustedKeysFolder();
    // Changes one bit of the last or the first byte. In a signature file the signer's public key
    // comes first, so the first byte belongs to the key and the last to the signature proper.
    auto flipByte = [](const std::string& path, bool last) {
        Bytes content = ReadBytes(path);
        (last ? content.back() : content.front()) ^= 1;
        // Mode 0755 passes the check of modes, so the changed content is the only thing left to
        // refuse.
        WriteBytes(path, content, 0755);
    };
    struct Case
    {
        const char* Name;
        std::function<void()> Spoil;
        std::string Reason;
    };
    const std::vector<Case> cases = {
        {"no signature", [&] { fs::remove(program + ".sig"); }, program + ": not signed (no " + program + ".sig)"},
        {"a changed byte in the program", [&] { flipByte(program, true); }, program + ": bad signature"},
        {"a changed byte in the signature", [&] { flipByte(program + ".sig", true); }, program + ": bad signature"},
        {"a changed byte in the signer's key of the signature", [&] { flipByte(program + ".sig", false); },
         program + ": bad signature"},
        {"signed by a key not trusted", [&] { Sign(stranger, program); },
         program + ": signed by a key that is not trusted"},
        {"a signature cut short", [&] { fs::resize_file(program + ".sig", 95); },
         program + ".sig: malformed signature file"},
        {"the program writable by the group", [&] { chmod(program.c_str(), 0775); },
         program + ": writable by its group"},
        {"the program writable by others", [&] { chmod(program.c_str(), 0757); }, program + ": writable by others"},
        {"the program another's", [&] { ASSERT_EQ(chown(program.c_str(), kNobody, 0), 0); },
         program + ": owned by uid 65534, not root"},
        {"the signature another's", [&] { ASSERT_EQ(chown((program + ".sig").c_str(), kNobody, 0), 0); },
         program + ".sig: owned by uid 65534, not root"},
        {"a symbolic link at the program's path",
         [&] {
             // The real program stays intact beside the link and its signature stays in place, so
             // the link is the only fault.
             fs::rename(program, folder + "/real");
             fs::create_symlink(folder + "/real", program);
         },
         program + ": a symbolic link"},
        {"a symbolic link at its signature",
         [&] {
             fs::rename(program + ".sig", folder + "/real.sig");
             fs::create_symlink(folder + "/real.sig", program + ".sig");
         },
         program + ".sig: a symbolic link"},
        {"a folder at the path",
         [&] {
             // The signature remains, so the refusal comes from what lies at the path and not from
             // a missing signature.
             fs::remove(program);
             fs::create_directory(program);
         },
         program + ": a folder, not a regular file"},
        {"a device node at the path",
         [&] {
             fs::remove(program);
             ASSERT_EQ(mknod(program.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
         },
         program + ": not a regular file"},
        {"trusted keys writable by the group", [&] { chmod(keys.c_str(), 0775); }, keys + ": writable by its group"},
        {"a trusted key another's", [&] { ASSERT_EQ(chown((keys + "/second.pub").c_str(), kNobody, 0), 0); },
         keys + "/second.pub: owned by uid 65534, not root"},
        {"no trusted key",
         [&] {
             // The keys' folder itself stays, empty, which is why the reason names the folder and
             // not a key.
             fs::remove(keys + "/first.pub");
             fs::remove(keys + "/second.pub");
         },
         keys + ": no trusted key"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Reset();
        // Runs after Reset and before the check, which is made in the constructor on the next
        // line. A failed assertion inside a case ends only its lambda.
        c.Spoil();
        CheckedProgram checked(program, "first");
        EXPECT_FALSE(checked.Trusted());
        EXPECT_EQ(checked.Refusal(), c.Reason);
        StartOutcome started = StartCheckedProgram(checked, Start({"first"}));
        // StartCheckedProgram refuses by itself: a caller that forgets to ask Trusted still starts
        // nothing.
        EXPECT_EQ(started.Error, c.Reason);
        EXPECT_EQ(started.Pid, 0);
        EXPECT_FALSE(fs::exists(log)) << "something started";
    }
}

// The check and the start must concern the same file, not the same path: the object made before
// the swap still starts the program it checked.
TEST_F(VerifiedStart, StartsTheCheckedFileEvenWhenAnotherSignedProgramTakesItsPlace)
{
    CheckedProgram checked(program, "first");
    ASSERT_TRUE(checked.Trusted()) << checked.Refusal();
    // Between the check and the start: another build of it, as well signed, at the path.
    Sign(trusted, folder + "/second", "first");
    // Renaming puts another file at the path and leaves the bytes of the checked one untouched.
    fs::rename(folder + "/second", program);
    fs::rename(folder + "/second.sig", program + ".sig");
    // Shows that the replacement would be trusted in its own right, so the result below cannot
    // come from a refusal of it.
    ASSERT_TRUE(CheckedProgram(program, "first").Trusted());

    StartOutcome started = StartCheckedProgram(checked, Start({"first"}));
    ASSERT_EQ(started.Error, "");
    EXPECT_EQ(OutputOf(started).substr(0, 11), "I am first\n");
}

// Trust and the ability to start are separate questions: the signature over the script's bytes
// holds, and only the start finds that it is no compiled program.
TEST_F(VerifiedStart, ASignedScriptPassesTheCheckButCannotStart)
{
    const std::string script = folder + "/script";
    const std::string text = "#!/bin/sh\necho I am a script\n";
    WriteBytes(script, Bytes(text.begin(), text.end()), 0755);
    Sign(trusted, script);
    CheckedProgram checked(script, "script");
    ASSERT_TRUE(checked.Trusted()) << checked.Refusal();

    StartOutcome started = StartCheckedProgram(checked, Start({"script"}));
    EXPECT_EQ(started.Pid, 0);
    EXPECT_EQ(started.Error,
              "cannot start " + script + ": not a compiled program (a script cannot start from its checked file)");
    // Unlike an untrusted program, this one may get as far as opening its log, so an empty log is
    // allowed but output is not. The order matters, since file_size throws if the file is missing.
    EXPECT_FALSE(fs::exists(log) && fs::file_size(log) > 0);
}

// The program is trusted and the folder is the only fault. The caller gets the failure as text
// naming that folder, with no process left to wait for.
TEST_F(VerifiedStart, AStartThatCannotEnterItsFolderSaysSo)
{
    CheckedProgram checked(program, "first");
    ProgramStart start = Start({"first"});
    start.Folder = folder + "/missing";
    StartOutcome started = StartCheckedProgram(checked, start);
    EXPECT_EQ(started.Pid, 0);
    EXPECT_EQ(started.Error,
              "cannot start " + program + ": the working folder " + start.Folder + ": No such file or directory");
}
}

// The log's folder is the access group's: a FIFO put in place of the log neither holds the
// start in its open nor takes the program's output.
TEST_F(VerifiedStart, AFifoInPlaceOfTheLogRefusesTheStartAtOnce)
{
    // The path is free because Reset removed the log. Opening a FIFO for writing normally waits
    // for a reader, and there is none here, so a start that did so would hang this test.
    ASSERT_EQ(mkfifo(log.c_str(), 0660), 0);
    CheckedProgram checked(program, "first");
    StartOutcome started = StartCheckedProgram(checked, Start({"first"}));
    EXPECT_EQ(started.Pid, 0);
    EXPECT_EQ(started.Error, "cannot start " + program + ": its output to " + log + ": not a regular file");
}

// Whoever can change a folder on the way to a program, or a library it loads from its run path,
// chooses what runs as it; and a signature names the program it was made for. The linked stub
// loads its library from "lib" beside it ($ORIGIN/lib), as an installation's programs do.
TEST_F(VerifiedStart, RefusesAProgramWhosePlaceOthersCouldChangeOrThatIsSignedAsAnother)
{
    // Lies in the folder that Reset clears, as does the library's folder below, so each case
    // installs them anew.
    const std::string linked = folder + "/linked";
    const std::string lib = folder + "/lib";
    const std::string library = lib + "/libtrust_stub_library.so";
    // Outside the programs' folder, so Reset does not remove it; the loop and the end of the test
    // do.
    const std::string shared = TestSupport::MachineRoot() + "/shared";
    // Names the library as the program looks for it and, in parentheses, where that leads. The two
    // are the same except in the case of the link, which spells out its own reason.
    const std::string libraryFault = linked + ": the library " + library + " (" + library + "): ";
    struct Case
    {
        const char* Name;
        std::function<void()> Spoil;
        // The name the program is checked as. The file is signed as "linked", so checking it as
        // "first" must fail although the signature itself is good.
        std::string Role;
        std::string Reason; // empty: trusted
    };
    // The first case spoils nothing and proves that the installation works, so the later refusals
    // come from their spoiling. The last one signs the bare bytes, without ProgramMessage, and
    // expects a reason of its own instead of "bad signature".
    const std::vector<Case> cases = {
        {"as installed", [] {}, "linked", ""},
        {"its folder writable by the group", [&] { chmod(folder.c_str(), 0775); }, "linked",
         linked + ": " + folder + ": a folder on the way writable by its group"},
        {"its folder writable by others", [&] { chmod(folder.c_str(), 0757); }, "linked",
         linked + ": " + folder + ": a folder on the way writable by others"},
        {"its folder another's", [&] { ASSERT_EQ(chown(folder.c_str(), kNobody, 0), 0); }, "linked",
         linked + ": " + folder + ": a folder on the way owned by uid 65534, not root"},
        {"its library writable by the group", [&] { chmod(library.c_str(), 0775); }, "linked",
         libraryFault + "writable by its group"},
        {"its library another's", [&] { ASSERT_EQ(chown(library.c_str(), kNobody, 0), 0); }, "linked",
         libraryFault + "owned by uid 65534, not root"},
        {"its library's folder writable by the group", [&] { chmod(lib.c_str(), 0775); }, "linked",
         libraryFault + lib + ": a folder on the way writable by its group"},
        {"its library a link into a folder the group can change",
         [&] {
             ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
             // A separate chmod, because the umask could take the group's write bit from the mode
             // given to mkdir.
             ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
             // The library keeps its owner and mode in the new place, so only the folder the link
             // leads to can be at fault.
             fs::rename(library, shared + "/libtrust_stub_library.so");
             fs::create_symlink(shared + "/libtrust_stub_library.so", library);
         },
         "linked",
         linked + ": the library " + library + " (" + shared + "/libtrust_stub_library.so): " + shared +
             ": a folder on the way writable by its group"},
        {"started as another program", [] {}, "first", linked + ": signed as linked, not as first"},
        {"signed in the earlier form, of its bytes alone",
         [&] { WriteBytes(linked + ".sig", trusted.Sign(ReadBytes(linked)), 0644); }, "linked",
         linked + ": signed in the earlier form that does not name the program (sign it again: tolvar-setup install)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Reset();
        // Removes what the link case left, or its mkdir would fail if it ran after another that
        // made the folder.
        fs::remove_all(shared);
        ASSERT_EQ(mkdir(lib.c_str(), 0755), 0);
        fs::copy_file(TestSupport::BuiltFile("trust_stub_linked"), linked);
        fs::copy_file(TestSupport::BuiltFile("libtrust_stub_library.so"), library);
        ASSERT_EQ(chmod(linked.c_str(), 0755), 0);
        ASSERT_EQ(chmod(library.c_str(), 0755), 0);
        // Signed before the spoiling, so a case that changes owners or modes leaves a valid
        // signature behind.
        Sign(trusted, linked);
        c.Spoil();
        CheckedProgram checked(linked, c.Role);
        // For a trusted program the refusal is empty, so one comparison covers both outcomes.
        EXPECT_EQ(checked.Refusal(), c.Reason);
        StartOutcome started = StartCheckedProgram(checked, Start({"linked"}));
        if (!c.Reason.empty())
        {
            EXPECT_EQ(started.Pid, 0);
            EXPECT_FALSE(fs::exists(log)) << "something started";
            continue;
        }
        ASSERT_EQ(started.Error, "");
        // The first two lines are 12 and 17 characters long, 29 together; the second shows that
        // the library was really loaded from "lib".
        EXPECT_EQ(OutputOf(started).substr(0, 29), "I am linked\nwith its library\n");
    }
    fs::remove_all(shared);
}
