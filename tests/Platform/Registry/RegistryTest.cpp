/*
 * Drives the registry calls from within the test process and checks what they return, what they
 * store, and which folders and files appear on disk. Each case runs on a fixture that sets up a
 * machine root before the body starts, so a case builds the keys it needs and then reads them back
 * through a second handle, another spelling or another view. Handles live in a small owning
 * wrapper that closes them at scope end, while the helper functions hand back raw statuses or
 * lists, so a refusal can be expected as easily as a success. The order of steps inside a case
 * matters: later checks rely on keys, protections or values left by earlier ones.
 */
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// An open key that closes itself.
class Key
{
public:
    Key() = default;
    ~Key()
    {
        // Null means no call has stored a handle here, as after a refused open, and there is then
        // nothing to close.
        if (mKey)
            RegCloseKey(mKey);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Lets a Key stand where a call wants an HKEY* to fill in. It does not close a handle already
    // held, so pass a Key again only while it is still empty, as after a refused call.
    HKEY* operator&() { return &mKey; }
    // Lends the handle to a call; closing it stays with this object.
    operator HKEY() const { return mKey; }

private:
    HKEY mKey = nullptr;
};

// Missing parents are made on the way, so one call can build a whole path. `access` may also carry
// a view flag such as KEY_WOW64_64KEY. The disposition is not reported: a case that needs it calls
// RegCreateKeyExW itself.
LSTATUS Create(HKEY root, const char16_t* path, HKEY* key, REGSAM access = KEY_ALL_ACCESS)
{
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Collects names by index until the first status other than success. An error therefore ends the
// list just as the end of the keys does, and a handle that may not enumerate gives an empty list.
std::vector<std::u16string> SubKeys(HKEY key)
{
    std::vector<std::u16string> names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i)
    {
        // In: the room in characters, terminator included, which fits the longest key name of 255.
        // Out: the name's length without the terminator. It has to be set again each round, or the
        // next name would be measured against the length of the last.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

// Works as SubKeys does, for values. A value name of more than 255 characters would not fit the
// buffer and would end the list early.
std::vector<std::u16string> ValueNames(HKEY key)
{
    std::vector<std::u16string> names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i)
    {
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

// False for any failed open, a refusal or a bad path as much as a missing key. With `view` 0 the
// program's own view applies.
bool Exists(HKEY root, const char16_t* path, REGSAM view = 0)
{
    Key key;
    return RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) == ERROR_SUCCESS;
}

// Each case finds the stores as a fresh process does, also when the whole program runs in one.
class Registry : public testing::Test
{
    // GoogleTest builds a new fixture object for each case, so this is made before the body runs
    // and destroyed after it.
    TestSupport::CaseMachineRoot mRoot;
};

TEST_F(Registry, NamesKeepTheirCaseAndCompareWithoutIt)
{
    Key created;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Kestrin\\MixedCase", &created), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(created, u"SampleRate", 48000), ERROR_SUCCESS);

    // Both the path and the value name are spelled differently from here on, while the listing
    // must still give the spelling used at creation.
    Key opened;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\kestrin\\mixedcase", 0, KEY_READ, &opened), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(RegQueryValueExW(opened, u"samplerate", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 48000u);
    EXPECT_EQ(ValueNames(opened), std::vector<std::u16string>{u"SampleRate"});

    // Creating it again under another case opens the same key, and renames nothing.
    Key again;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"system\\KESTRIN\\MIXEDCASE", 0, nullptr, 0, KEY_READ, nullptr,
                              &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    Key parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Kestrin", 0, KEY_READ, &parent), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"MixedCase"});
}

TEST_F(Registry, SubKeysListByNameAndValuesInCreationOrder)
{
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Order", &key), ERROR_SUCCESS);
    // The four names tell the possible orders apart: creation gives b, _x, C, A; plain code units
    // give A, C, _x, b; lower-case folding puts _x first, as '_' (0x5F) lies between 'Z' (0x5A)
    // and 'a' (0x61).
    for (const char16_t* name : {u"b", u"_x", u"C", u"A"})
    {
        Key child;
        ASSERT_EQ(Create(key, name, &child), ERROR_SUCCESS);
    }
    // Upper-case order, as Windows compares: '_' sorts after the letters.
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"A", u"b", u"C", u"_x"}));

    for (const char16_t* name : {u"zeta", u"alpha", u"mid"})
        ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"ALPHA", 2), ERROR_SUCCESS); // overwriting keeps the place and the name
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"zeta", u"alpha", u"mid"}));

    DWORD subKeys = 0, longestKey = 0, values = 0, longestName = 0, longestData = 0;
    // Lengths count characters without a terminator: 2 is "_x", 5 is "alpha", and 4 is the bytes
    // of a DWORD. Three values, not four, as "ALPHA" overwrote "alpha".
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &values, &longestName,
                               &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(longestKey, 2u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longestName, 5u);
    EXPECT_EQ(longestData, 4u);
}

TEST_F(Registry, BuffersGetWindowsSizesAndErrors)
{
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Buffers", &key), ERROR_SUCCESS);
    // Sixteen characters and the terminator, two bytes each: 34 bytes are stored and 34 must be
    // reported.
    const char16_t text[] = u"\\\\?\\usb#vid_1a2b";
    ASSERT_EQ(RegSetValueExW(key, u"LastPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS) << "empty default value";

    DWORD type = 0, size = 0;
    // Without a data buffer the call succeeds and gives just the type and size; with one that is
    // too small, as below, it fails but still gives the size.
    ASSERT_EQ(RegQueryValueExW(key, u"LastPath", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);
    BYTE small[4];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"LastPath", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text) << "the size needed";
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A size other than 0 beforehand shows that the call wrote the 0 itself. The empty name and
    // the null name above mean the same default value.
    size = 7;
    ASSERT_EQ(RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 0u);

    WCHAR name[4];
    // "LastPath" has 8 characters and would need room for 9. It is at index 0 and the default
    // value at index 1, so index 2 below is the first past the end.
    DWORD length = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
        << "\"LastPath\" does not fit four characters";
    length = 4;
    EXPECT_EQ(RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    length = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteValueW(key, u"Missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HandlesKeepTheRightsTheyWereOpenedWith)
{
    Key writable;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Rights", &writable), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(writable, u"Value", 1), ERROR_SUCCESS);

    Key reading;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Rights", 0, KEY_READ, &reading), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(reading, u"Value", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reading, u"Value"), ERROR_ACCESS_DENIED);
    Key child;
    // The refused call leaves `child` empty, which is why it can be used again at the end of this
    // case.
    EXPECT_EQ(Create(reading, u"Child", &child), ERROR_ACCESS_DENIED) << "making a sub-key needs KEY_CREATE_SUB_KEY";

    // The right to set a value does not include the right to query one, not even its size.
    Key setting;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Rights", 0, KEY_SET_VALUE, &setting), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(setting, u"Value", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);

    HKEY never = reinterpret_cast<HKEY>(static_cast<intptr_t>(12345));
    EXPECT_EQ(RegCloseKey(never), ERROR_INVALID_HANDLE);
    // Success here must not mean that the root is gone: the open that follows still goes through
    // it.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "the roots are never closed";
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System", 0, KEY_READ, &child), ERROR_SUCCESS);
}

TEST_F(Registry, DeletingKeys)
{
    Key tree;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf", &tree), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(tree, u"Value", 1), ERROR_SUCCESS);

    // Deletion does not descend: the leaf has to go before its parent can.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Tree"), ERROR_ACCESS_DENIED) << "it still has a sub-key";
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Missing"), ERROR_FILE_NOT_FOUND);
    // An empty sub-key names the handle's own key, here the root itself.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED) << "a root";
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node", KEY_WOW64_64KEY, 0), ERROR_ACCESS_DENIED)
        << "a key every installation has";

    // Protection refuses deletion even for a key without sub-keys, until it is lifted again.
    ASSERT_EQ(Platform::RegSetKeyProtection(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf", TRUE), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf"), ERROR_ACCESS_DENIED) << "protected";
    ASSERT_EQ(Platform::RegSetKeyProtection(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf", FALSE), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf"), ERROR_SUCCESS);

    // The open handle outlives its key, and the values went with it.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(tree, u"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(tree, u"Value", 2), ERROR_KEY_DELETED);
    // The new key has the old one's path but none of its values.
    Key recreated;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf", &recreated), ERROR_SUCCESS);
    EXPECT_TRUE(ValueNames(recreated).empty());
    EXPECT_EQ(RegDeleteKeyW(recreated, u""), ERROR_SUCCESS) << "an empty sub-key is the key itself";
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"System\\Tree\\Leaf"));
}

TEST_F(Registry, MalformedPathsAreRefused)
{
    // The longest name allowed, created first so that the refusal of 256 characters below is shown
    // to be due to the one extra character.
    const std::u16string longest(255, u'k');
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, (u"System\\" + longest).c_str(), &key), ERROR_SUCCESS);
    struct
    {
        std::u16string Path;
        const char* Why;
    } cases[] = {
        {u"\\System\\X", "a leading separator"},
        {u"System\\\\X", "an empty component"},
        {u"System\\" + longest + u"k", "a name longer than 255 characters"},
    };
    for (const auto& bad : cases)
    {
        Key refused;
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, bad.Path.c_str(), &refused), ERROR_BAD_PATHNAME) << bad.Why;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, bad.Path.c_str(), 0, KEY_READ, &refused), ERROR_BAD_PATHNAME)
            << bad.Why;
    }
    // The path ends in a separator and opens System, whereas an empty component in the middle is
    // refused.
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"System\\")) << "a trailing separator is dropped";
}

TEST_F(Registry, ThirtyTwoBitProgramsSeeTheWow64ViewOfSoftware)
{
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64) << "programs are 32-bit unless they declare otherwise";

    Key key;
    // Lands in Software\WOW6432Node\Kestrin\Audio, as the checks through the 64-bit view show.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Kestrin\\Audio", &key), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Kestrin\\Audio", KEY_WOW64_64KEY));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Kestrin", KEY_WOW64_64KEY));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Kestrin")) << "not redirected twice";

    Key native;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Native", &native, KEY_ALL_ACCESS | KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Native"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Native", KEY_WOW64_64KEY));

    // A handle's own key is the one it was opened on, not its twin in the program's view.
    Key twin;
    // The same path without the view flag makes a second key, Software\WOW6432Node\Native.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Native", &twin), ERROR_SUCCESS);
    ASSERT_EQ(Platform::RegSetKeyProtection(native, nullptr, TRUE), ERROR_SUCCESS);
    // Each starts as the opposite of what is expected, so a call that wrote nothing would be
    // noticed.
    BOOL nativeProtected = FALSE, twinProtected = TRUE;
    ASSERT_EQ(Platform::RegQueryKeyProtection(native, u"", &nativeProtected), ERROR_SUCCESS);
    ASSERT_EQ(Platform::RegQueryKeyProtection(twin, nullptr, &twinProtected), ERROR_SUCCESS);
    EXPECT_TRUE(nativeProtected);
    EXPECT_FALSE(twinProtected);
    // The protection has to be lifted first, or the deletion through the handle would be refused.
    ASSERT_EQ(Platform::RegSetKeyProtection(native, nullptr, FALSE), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(native, u""), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Native", KEY_WOW64_64KEY));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Native")) << "the twin stays";

    // Only HKEY_LOCAL_MACHINE\Software has two views.
    Key user;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Kestrin", &user), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Kestrin", KEY_WOW64_64KEY));
}

TEST_F(Registry, SixtyFourBitProgramsSeeThePlainSoftwareKey)
{
    // Declared before the case's first registry call, as the default view follows from it: plain
    // paths now reach Software itself.
    Platform::DeclareProgramBits(64);
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);

    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Kestrin", &key), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Kestrin", KEY_WOW64_64KEY));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Kestrin", KEY_WOW64_32KEY));
    Key other;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Kestrin", &other, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Kestrin"));
    // Removes the key from the 32-bit view alone; the plain one of the same name must remain.
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kestrin", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Kestrin"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Kestrin"));
}

TEST_F(Registry, TheCurrentUserHasAStoreOfItsOwn)
{
    Key user;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Kestrin", &user), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(user, u"RendererType", 1), ERROR_SUCCESS);
    EXPECT_EQ(access((Platform::UserStateFolder() + "/registry.db").c_str(), F_OK), 0);
    // The folder is named by the numeric user id, so user 1000 has users/1000 below the machine
    // root.
    EXPECT_EQ(Platform::UserStateFolder(), Platform::MachineRoot() + "/users/" + std::to_string(getuid()));
    // The user's keys show up neither under the machine's Software nor directly below HKEY_USERS.
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Kestrin"));
    EXPECT_FALSE(Exists(HKEY_USERS, u"Software"));
}

TEST_F(Registry, TheMachineStoreBelongsToTheAccessGroup)
{
    // A machine folder that the first registry call makes, parents included, under the usual
    // umask: root's to write, the group's to pass (its sticky bit keeps it from moving what is
    // root's, should the group ever write there), and what is made there keeps the group.
    const std::string fresh = Platform::MachineRoot() + "/fresh";
    // Neither `fresh` nor the folder inside it exists yet, so the first call has to make both.
    // `fresh` is worked out beforehand, while the machine root is still the case's own.
    ASSERT_EQ(setenv("TOLVAR_ROOT", (fresh + "/machine").c_str(), 1), 0);
    // This mask alone would leave others the right to read and pass a folder (0777 becomes 0755),
    // so the expected mode shows that the store sets its own.
    umask(022);
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"System\\Files", &key), ERROR_SUCCESS);
    for (const std::string& folder : {fresh, Platform::MachineRoot()})
    {
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // 03750 is set-group-id (02000) and sticky (01000) over rwxr-x---. The mask 07777 keeps
        // those two bits in the comparison.
        EXPECT_EQ(info.st_mode & 07777, 03750u) << folder;
        gid_t group;
        // The group is compared just when root runs the case and the group exists; the mode is
        // checked either way.
        if (geteuid() == 0 && Platform::AccessGroupId(&group))
        {
            EXPECT_EQ(info.st_gid, group) << folder << ": the group reaches the store through it";
        }
    }
    // The store's own files are its writer's alone, the copy the group reads the group's.
    for (const auto& [name, mode] : {std::pair{"registry.db", 0600u},
                                     {"registry.db-wal", 0600u},
                                     {"registry.db-shm", 0600u},
                                     {"registry-copy.db", 0640u}})
    {
        struct stat info;
        // SQLite removes the -wal and -shm files when the last connection to a database closes, so
        // they are looked at in the process that wrote the key, with its handle still open.
        ASSERT_EQ(stat((Platform::MachineRoot() + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, mode) << name;
    }
}
}
