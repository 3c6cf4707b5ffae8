// A folder the environment names as the caller's own (HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR),
// which another account may have chosen (`sudo -E` hands a member's on to root): taken only when
// nothing on the way is anyone else's, refused with the step at fault otherwise. And who is in the
// access group when the group file cannot be read: unknown, never "not a member".
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/ForeignMachineRoot.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Ownership is given by number, so no account or group with this id has to exist. The expected
// refusals below spell the number out ("uid 61000", "the group 61000"), so a change here has to be
// carried into those strings.
constexpr uid_t kOther = 61000;

// Each row starts from an empty `base`, lets Make lay out the folders, then asks for `base` plus
// Folder. The first row's folders do not exist beforehand and are still expected to be taken, so
// passing true has to let the call make what is missing.
TEST(CallersFolder, IsTakenOnlyWhereNobodyElseCouldHaveChangedTheWay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders and links to another account";
    // The rows' lambdas hold this string by reference, and the loop deletes the whole folder
    // before each row, so nothing that has to last may be kept below it.
    const std::string base = Platform::MachineRoot() + "/callers";
    const struct
    {
        const char* Name;
        std::function<void()> Make; // below `base`
        std::string Folder;         // asked for, below `base`
        // Matched as a part of the error text, not as the whole of it.
        const char* Refusal;        // empty: taken
    } cases[] = {
        {"a folder of its own, made on the way", [] {}, "/made/here", ""},
        {"a folder of another account's",
         [&] { fs::create_directory(base + "/theirs"), chown((base + "/theirs").c_str(), kOther, kOther); }, "/theirs",
         "belongs to uid 61000"},
        {"below a folder of another account's",
         [&] {
             // The inner folder stays root's because chown does not descend. Only the parent is at
             // fault, so a check of the last folder alone would wrongly take this one.
             fs::create_directories(base + "/theirs/mine");
             chown((base + "/theirs").c_str(), kOther, kOther);
         },
         "/theirs/mine", "belongs to uid 61000"},
        {"a link of another account's",
         [&] {
             fs::create_directory(base + "/real");
             fs::create_directory_symlink(base + "/real", base + "/link");
             // lchown changes the link itself. A plain chown would follow it and give away
             // `/real`, and the row would then test a foreign folder instead of a foreign link.
             lchown((base + "/link").c_str(), kOther, kOther);
         },
         "/link", "is a link of uid 61000"},
        {"its own link to a folder of another account's",
         [&] {
             fs::create_directory(base + "/theirs");
             chown((base + "/theirs").c_str(), kOther, kOther);
             // The link is root's here, so the refusal has to be about the owner of the folder it
             // leads to, "belongs to uid", and not about the link.
             fs::create_directory_symlink(base + "/theirs", base + "/link");
         },
         "/link", "belongs to uid 61000"},
        {"its own link to its own folder, and back up",
         [&] {
             fs::create_directories(base + "/real/inner");
             // The target is relative, so it is resolved from the folder that holds the link.
             // `/link/../inner` then goes to `/real/inner`, up to `/real`, and down to
             // `/real/inner` again, every step of it root's.
             fs::create_directory_symlink("real/inner", base + "/link");
         },
         "/link/../inner", ""},
        {"a folder on the way that its group may change",
         [&] {
             fs::create_directories(base + "/open/mine");
             // Set by chmod because the mode a folder is made with is cut by the umask. Root still
             // owns the folder; the group's write bit alone is what makes it refused.
             chmod((base + "/open").c_str(), 0775);
         },
         "/open/mine", "may be changed by other accounts"},
        {"a sticky folder on the way that everyone may write, as /tmp",
         [&] {
             fs::create_directories(base + "/tmp/mine");
             // In a sticky folder an entry can be renamed or removed only by its owner, the
             // folder's owner or root. Others may write here but cannot swap `mine` for something
             // else, which is why this is taken and the 0775 folder above is not.
             chmod((base + "/tmp").c_str(), 01777);
             chmod((base + "/tmp/mine").c_str(), 0700);
         },
         "/tmp/mine", ""},
        {"links round in a circle", [&] { fs::create_directory_symlink(base + "/loop", base + "/loop"); }, "/loop",
         "leads nowhere or round in circles"},
        {"a file in the folder's place", [&] { std::ofstream(base + "/file") << "x"; }, "/file", "is not a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Rows reuse names such as `/theirs` and `/link`. A leftover would keep its foreign owner,
        // or make the creation of the next link throw. remove_all deletes links without following
        // them.
        fs::remove_all(base);
        fs::create_directories(base);
        c.Make();
        // Made anew for each row, so that one row's text cannot satisfy the next row's checks.
        std::string error;
        Platform::FileDescriptor folder{Platform::OpenCallersFolder(base + c.Folder, true, &error)};
        if (!*c.Refusal)
        {
            EXPECT_TRUE(folder) << error;
            continue;
        }
        EXPECT_FALSE(folder);
        EXPECT_NE(error.find(c.Refusal), std::string::npos) << error;
        // The message has to name the folder as it was asked for as well as the step at fault: a
        // refusal through `/link` names `/link`, not only the place it leads to.
        EXPECT_NE(error.find(base + c.Folder + " is not a folder of this user's own"), std::string::npos) << error;
    }
    std::string error;
    // A relative path is refused even though making folders is allowed. Looking for `relative` is
    // enough to show that nothing was made, as it would have to exist before `relative/folder`
    // could.
    EXPECT_LT(Platform::OpenCallersFolder("relative/folder", true, &error), 0);
    EXPECT_FALSE(fs::exists("relative")) << "made a folder where the working folder is";
}

// Root works in no machine root of another account's, nor one that another account could put
// in its place.
TEST(ForeignMachineRoot, RootWorksOnlyInAMachineRootOfItsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders to another account";
    const std::string base = Platform::MachineRoot();
    // The value TOLVAR_ROOT is put back to after each row.
    const std::string kept = base;
    const struct
    {
        const char* Name;
        // A full path, used as the value of TOLVAR_ROOT for the row.
        std::string Root;
        std::function<void()> Make;
        const char* Refusal;
    } cases[] = {
        {"root's own", base + "/own", [&] { fs::create_directory(base + "/own"); }, ""},
        {"not made yet, below root's folders", base + "/later", [] {}, ""},
        {"another account's", base + "/theirs",
         [&] { fs::create_directory(base + "/theirs"), chown((base + "/theirs").c_str(), kOther, kOther); },
         "it belongs to uid 61000"},
        {"root's, in a folder another account owns", base + "/theirs/own",
         [&] {
             // Whoever owns a folder can rename what is in it, even root's. The expected text
             // tells the two cases apart: "it belongs to" for the machine root itself, "owned by"
             // for a folder above it.
             fs::create_directories(base + "/theirs/own");
             chown((base + "/theirs").c_str(), kOther, kOther);
         },
         "owned by uid 61000"},
        {"not made yet, in a folder another account owns", base + "/theirs/later",
         [&] {
             // `later` is left unmade, so the fault has to be found from the parent that does
             // exist.
             fs::create_directories(base + "/theirs");
             chown((base + "/theirs").c_str(), kOther, kOther);
         },
         "owned by uid 61000"},
        {"root's, in which everyone may write, as /tmp", base + "/own",
         [&] { fs::create_directory(base + "/own"), chmod((base + "/own").c_str(), 01777); },
         "everyone may write in it"},
        {"root's, in which another group may write", base + "/own",
         [&] {
             fs::create_directory(base + "/own"), chown((base + "/own").c_str(), 0, kOther);
             // The same mode as in the access group's row below. Only the group differs, so the
             // group's id must decide and not the write bit alone.
             chmod((base + "/own").c_str(), 02775);
         },
         "the group 61000 may write in it"},
        {"root's, in which the access group may write (an older installation's)", base + "/own",
         [&] {
             // Starts as root's own group, which the folder keeps if the lookup fills nothing in.
             gid_t group = 0;
             fs::create_directory(base + "/own"), Platform::AccessGroupId(&group);
             chown((base + "/own").c_str(), 0, group), chmod((base + "/own").c_str(), 02775);
         },
         ""},
        {"through a link to root's, in which everyone may write", base + "/link",
         [&] {
             // The sticky bit does not help here as it does for a folder on the way: it protects
             // existing entries, but anyone could still add new ones to the machine root itself.
             fs::create_directory(base + "/own"), chmod((base + "/own").c_str(), 01777);
             fs::create_directory_symlink(base + "/own", base + "/link");
         },
         "everyone may write in it"},
        {"through a link to another account's", base + "/link",
         [&] {
             fs::create_directory(base + "/theirs");
             chown((base + "/theirs").c_str(), kOther, kOther);
             fs::create_directory_symlink(base + "/theirs", base + "/link");
         },
         "it belongs to uid 61000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Only the names the rows use are removed, because `base` is the test's machine root
        // itself. For the link, `remove` takes away the link and leaves its target.
        fs::remove_all(base + "/own"), fs::remove_all(base + "/theirs"), fs::remove(base + "/link");
        c.Make();
        setenv("TOLVAR_ROOT", c.Root.c_str(), 1);
        // The call takes no path, so the row's root reaches it through the environment. The old
        // value is put back before anything is checked, so the next row's Make runs under the
        // usual root again.
        std::string fault = Platform::ForeignMachineRootFault();
        setenv("TOLVAR_ROOT", kept.c_str(), 1);
        if (!*c.Refusal)
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.Refusal), std::string::npos) << fault;
    }
}

// Runs `act` in a child whose descriptors are all taken (its limit lowered to what it holds):
// its result, or -1.
int WithNoDescriptorLeft(const std::function<int()>& act)
{
    pid_t child = fork();
    if (child == 0)
    {
        // With a limit of 64 the loop below ends after at most 64 opens, however high the limit
        // was before. Limit and open descriptors belong to the child and end with it.
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY) >= 0)
        {
        }
        // _exit leaves without running the exit handlers or flushing the buffers inherited from
        // the test process. Only the low eight bits of the result get through, so `act` should
        // return 0 to 255.
        _exit(act());
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AccessGroupMembership, AGroupFileThatCannotBeReadIsNoAnswerAndAnAnswerOnceHadStays)
{
    gid_t group;
    // This lookup also prepares the first check: the child forked there inherits the id this
    // process has read. It has to come before the descriptors run out.
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    Platform::PeerIdentity member;
    member.Uid = kOther;
    member.Gid = kOther;
    // The groups are given as known, so the answer rests on the list and not on a look at a
    // process. Uid and Gid are both foreign, which leaves the list as the only ground for
    // membership.
    member.GroupsKnown = true;
    member.Groups = {group};
    // This process has read the group's id already; a process that has not, with no descriptor
    // left to read the group file, cannot tell.
    EXPECT_EQ(WithNoDescriptorLeft([&] { return static_cast<int>(Platform::AccessGroupMembership(member)); }),
              static_cast<int>(Platform::Membership::Member));
    pid_t child = fork();
    if (child == 0)
    {
        // A group named anew: its id was never read here.
        setenv("TOLVAR_ACCESS_GROUP", "root", 1);
        // Group 0 is root's, so a readable group file would make this peer a member. The child
        // changes its own copy of `member` and of the environment.
        member.Groups = {0};
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY) >= 0)
        {
        }
        _exit(static_cast<int>(Platform::AccessGroupMembership(member)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status holds the child's answer only if it exited normally, so this is settled
    // before the value is compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(Platform::Membership::Unknown)) << "read as not a member";
}
}
