// tolvar-reg: reads, writes and dumps registry keys, for fixtures, scripts and people.
#include "Programs/RegistryTool/ValueText.h"
#include "Platform/Core/StandardOutput.h"
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryNames.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Printed on stdout with exit code 0 when help is asked for, and on stderr with code 2 by Usage.
// Run matches each command by an exact number of arguments, so a new command or optional argument
// has to change here and there together.
const char kUsage[] = "usage: tolvar-reg [--view=32|--view=64] COMMAND ...\n"
                      "  get KEY [NAME]          the value NAME of KEY (\"\" is the default value), or all its values\n"
                      "  set KEY NAME TYPE DATA  writes a value, creating KEY as needed\n"
                      "  add KEY                 creates KEY and its missing parents\n"
                      "  delete KEY [NAME]       deletes the value NAME, or KEY with everything below it\n"
                      "  dump [KEY]              KEY (default: every machine root) with its values and sub-keys\n"
                      "  protect KEY             locks KEY against deletion; unprotect KEY unlocks it\n"
                      "KEY is ROOT\\PATH with ROOT one of HKLM, HKCU, HKCR, HKU or their full names.\n"
                      "TYPE is sz, dword, qword or binary (hexadecimal digits), or a value record as the\n"
                      "framework stores it: bool, int8, uint8, int16, uint16, int32, uint32, int64, uint64,\n"
                      "float, double, string, bytes (hexadecimal digits) or empty.\n"
                      "--view=32 sees HKLM\\Software as the 32-bit programs do (Software\\WOW6432Node); the default,\n"
                      "64, takes paths as they are.\n";

// A key as the commands pass it around: Root and Path go to the registry calls, Text only into
// messages and the dump. ParseKey fills it from an argument and Below derives the sub-keys,
// changing Path and Text in step. An empty Path means the root itself.
struct KeyName
{
    // Null until ParseKey has succeeded.
    HKEY Root = nullptr;
    std::u16string Path; // below the root
    std::string Text;    // as given, for messages
};

// The registry view for the whole run, set by Run before any key is opened. OpenKey adds it to the
// access rights and DeleteTree passes it to the delete call. Both must use the same one, or the
// tree that was checked would not be the tree that is deleted.
REGSAM view = KEY_WOW64_64KEY;

// Returns the exit code 1 so that a command can report and leave in one statement, as in "return
// Fail(...)".
int Fail(const std::string& message)
{
    std::fprintf(stderr, "tolvar-reg: %s\n", message.c_str());
    return 1;
}

// What went wrong, in words; a failure of the store itself names the store's file.
std::string ErrorText(LSTATUS status)
{
    return Platform::RegistryErrorText(status);
}

// Reads up to the first NUL, which is all a command-line argument can hold. Run has already
// refused key paths and value names that are not UTF-8.
std::u16string Wide(const std::string& text)
{
    VX::StringW wide(text.c_str());
    return std::u16string(wide.GetString(), wide.GetLength());
}

std::string Narrow(const std::u16string& text)
{
    return VX::StringW(text.c_str()).ToNarrow().GetString();
}

// Splits at the first backslash and compares the root without regard to case: "hklm\Software\X"
// gives HKEY_LOCAL_MACHINE and the path "Software\X". On an unknown root it returns false and
// leaves `key` untouched.
bool ParseKey(const std::string& text, KeyName* key)
{
    static const struct
    {
        const char* Short;
        const char* Long;
        HKEY Root;
    } roots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                 {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                 {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                 {"HKU", "HKEY_USERS", HKEY_USERS}};
    size_t split = text.find('\\');
    std::string root = text.substr(0, split);
    for (const auto& known : roots)
    {
        if (strcasecmp(root.c_str(), known.Short) != 0 && strcasecmp(root.c_str(), known.Long) != 0)
            continue;
        key->Root = known.Root;
        // Without a backslash `split` is npos, and npos + 1 wraps to 0: plain "HKLM" would get
        // "HKLM" as its path instead of an empty one.
        key->Path = split == std::string::npos ? std::u16string() : Wide(text.substr(split + 1));
        key->Text = text;
        return true;
    }
    return false;
}

std::string Join(const std::string& key, const std::u16string& name)
{
    return key + "\\" + Narrow(name);
}

// Builds a child's name from its parent's. The child of a root gets no leading backslash in Path
// ("Software", not "\Software"), while Text does, since it starts with the root's name.
KeyName Below(const KeyName& key, const std::u16string& child)
{
    KeyName below = key;
    below.Path += below.Path.empty() ? child : u"\\" + child;
    below.Text = Join(key.Text, child);
    return below;
}

// Opens the key; reports and returns null on failure.
HKEY OpenKey(const KeyName& key, REGSAM access, bool create)
{
    HKEY opened = nullptr;
    // Creating also makes the missing parents and opens a key that already exists, so `set` and
    // `add` work on old and new keys alike.
    LSTATUS status = create ? RegCreateKeyExW(key.Root, key.Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              access | view, nullptr, &opened, nullptr)
                            : RegOpenKeyExW(key.Root, key.Path.c_str(), 0, access | view, &opened);
    // The message is printed here, so a caller that gets null only returns 1; a second Fail would
    // report the same error twice.
    if (status != ERROR_SUCCESS)
    {
        Fail("cannot open " + key.Text + ": " + ErrorText(status));
        return nullptr;
    }
    return opened;
}

// Owns an open key and closes it at the end of the scope. It may hold null, which is how a failed
// OpenKey reaches the caller's test. Copying is deleted because two owners would close the same
// handle twice.
class OpenedKey
{
public:
    explicit OpenedKey(HKEY key) : mKey(key) {}
    ~OpenedKey()
    {
        if (mKey)
            RegCloseKey(mKey);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    HKEY Get() const { return mKey; }
    explicit operator bool() const { return mKey != nullptr; }

private:
    HKEY mKey;
};

// Collects all names before the caller acts on any of them. Deleting sub-keys while enumerating by
// index would shift the later ones and skip some.
LSTATUS ListSubKeys(HKEY key, std::vector<std::u16string>* names)
{
    DWORD count = 0, longest = 0;
    LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    // The reported longest name does not count the terminating NUL, but the enumeration needs room
    // for it. If the query failed, the loop below does not run and its status is returned.
    std::vector<WCHAR> name(longest + 1);
    for (DWORD i = 0; status == ERROR_SUCCESS && i < count; ++i)
    {
        // Reset each round, because the call replaces the buffer's capacity with the length of the
        // name it read.
        DWORD length = static_cast<DWORD>(name.size());
        status = RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS)
            names->emplace_back(name.data(), length);
    }
    return status;
}

// Prints one line per value, each formatted by FormatValue. It stops at the first value it cannot
// read and returns that status; lines already printed stay printed.
LSTATUS PrintValues(HKEY key, const char* indent)
{
    DWORD count = 0, longestName = 0, longestData = 0;
    LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                                      &longestData, nullptr, nullptr);
    std::vector<WCHAR> name(longestName + 1);
    for (DWORD i = 0; status == ERROR_SUCCESS && i < count; ++i)
    {
        DWORD nameLength = static_cast<DWORD>(name.size());
        RegistryValueBytes value;
        // Each value gets a buffer as large as the largest data in the key, then is cut to the
        // size the call reports. Without the cut, a 4-byte dword beside a 100-byte value would
        // reach FormatValue with 96 extra bytes.
        value.Data.resize(longestData);
        DWORD size = longestData;
        status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.Type,
                               reinterpret_cast<BYTE*>(value.Data.data()), &size);
        if (status != ERROR_SUCCESS)
            break;
        value.Data.resize(size);
        std::printf("%s\"%s\" = %s\n", indent, Narrow(std::u16string(name.data(), nameLength)).c_str(),
                    FormatValue(value).c_str());
    }
    return status;
}

// A null `name` lists every value of the key, while an empty one reads the default value.
int Get(const KeyName& key, const char* name)
{
    OpenedKey opened(OpenKey(key, KEY_READ, /*create*/ false));
    if (!opened)
        return 1;
    if (!name)
        return PrintValues(opened.Get(), "") == ERROR_SUCCESS ? 0 : Fail("cannot list " + key.Text);
    std::u16string valueName = Wide(name);
    RegistryValueBytes value;
    DWORD size = 0;
    // The first call passes no buffer and only learns the size; the second reads the data into a
    // buffer of that size.
    LSTATUS status = RegQueryValueExW(opened.Get(), valueName.c_str(), nullptr, &value.Type, nullptr, &size);
    if (status == ERROR_SUCCESS)
    {
        value.Data.resize(size);
        status = RegQueryValueExW(opened.Get(), valueName.c_str(), nullptr, &value.Type,
                                  reinterpret_cast<BYTE*>(value.Data.data()), &size);
    }
    if (status != ERROR_SUCCESS)
        return Fail("cannot read " + Join(key.Text, valueName) + ": " + ErrorText(status));
    value.Data.resize(size);
    std::printf("%s\n", FormatValue(value).c_str());
    return 0;
}

int Set(const KeyName& key, const char* name, const char* type, const char* data)
{
    RegistryValueBytes value;
    std::string error;
    // Parsed before the key is opened, since opening creates it: a bad type or bad data leaves the
    // registry as it was.
    if (!ParseValue(type, data, &value, &error))
        return Fail(error);
    OpenedKey opened(OpenKey(key, KEY_SET_VALUE, /*create*/ true));
    if (!opened)
        return 1;
    std::u16string valueName = Wide(name);
    LSTATUS status =
        RegSetValueExW(opened.Get(), valueName.c_str(), 0, value.Type, reinterpret_cast<const BYTE*>(value.Data.data()),
                       static_cast<DWORD>(value.Data.size()));
    return status == ERROR_SUCCESS ? 0 : Fail("cannot write " + Join(key.Text, valueName) + ": " + ErrorText(status));
}

// Succeeds as well when the key already exists.
int Add(const KeyName& key)
{
    OpenedKey opened(OpenKey(key, KEY_READ, /*create*/ true));
    return opened ? 0 : 1;
}

// Walks the tree below `key`, children before their parent; the first key that `visit`
// refuses stops the walk with its result.
template <class Visit>
int WalkTree(const KeyName& key, Visit visit)
{
    // This inner block closes the key before the walk goes deeper and before `visit` runs, so a
    // deep tree does not pile up open handles and the key is not held open here while it is
    // deleted.
    std::vector<std::u16string> children;
    {
        OpenedKey opened(OpenKey(key, KEY_READ, /*create*/ false));
        if (!opened)
            return 1;
        if (LSTATUS status = ListSubKeys(opened.Get(), &children))
            return Fail("cannot list " + key.Text + ": " + ErrorText(status));
    }
    // With sub-keys B and C below A, the visits are A\B, A\C and then A. Any non-zero result
    // passes straight up through all levels, so no further key is visited.
    for (const auto& child : children)
        if (int result = WalkTree(Below(key, child), visit))
            return result;
    return visit(key);
}

// Refused as a whole when the tree is a root or a protected key lies in it, so that nothing is
// lost.
int DeleteTree(const KeyName& tree)
{
    std::vector<std::u16string> components;
    if (Platform::SplitRegistryPath(tree.Path, &components) && components.empty())
        return Fail("cannot delete " + tree.Text + ": it is a root");
    // The first walk only looks: a protected key, or one that cannot be opened, ends the command
    // before the second walk has deleted anything.
    int result = WalkTree(tree, [](const KeyName& key) {
        BOOL isProtected = FALSE;
        OpenedKey opened(OpenKey(key, KEY_READ, /*create*/ false));
        if (opened && Platform::RegQueryKeyProtection(opened.Get(), nullptr, &isProtected) == ERROR_SUCCESS &&
            isProtected)
            return Fail("cannot delete " + key.Text + ": it is protected");
        return opened ? 0 : 1;
    });
    if (result)
        return result;
    // Depends on WalkTree's order, because RegDeleteKeyExW refuses a key that still has sub-keys.
    // If a deletion fails midway, the keys deleted before it stay deleted.
    return WalkTree(tree, [](const KeyName& key) {
        LSTATUS status = RegDeleteKeyExW(key.Root, key.Path.c_str(), view, 0);
        return status == ERROR_SUCCESS ? 0 : Fail("cannot delete " + key.Text + ": " + ErrorText(status));
    });
}

// Without a name the whole key goes, with everything below it; an empty name deletes only the
// default value.
int Delete(const KeyName& key, const char* name)
{
    if (!name)
        return DeleteTree(key);
    OpenedKey opened(OpenKey(key, KEY_SET_VALUE, /*create*/ false));
    if (!opened)
        return 1;
    std::u16string valueName = Wide(name);
    LSTATUS status = RegDeleteValueW(opened.Get(), valueName.c_str());
    return status == ERROR_SUCCESS ? 0 : Fail("cannot delete " + Join(key.Text, valueName) + ": " + ErrorText(status));
}

// Prints a key before its sub-keys, the reverse of WalkTree's order, so each heading is followed
// by its own values and then by the keys below it.
int Dump(const KeyName& key)
{
    OpenedKey opened(OpenKey(key, KEY_READ, /*create*/ false));
    if (!opened)
        return 1;
    BOOL isProtected = FALSE;
    Platform::RegQueryKeyProtection(opened.Get(), nullptr, &isProtected);
    std::printf("[%s]%s\n", key.Text.c_str(), isProtected ? " (protected)" : "");
    if (LSTATUS status = PrintValues(opened.Get(), "  "))
        return Fail("cannot list " + key.Text + ": " + ErrorText(status));
    std::vector<std::u16string> children;
    if (LSTATUS status = ListSubKeys(opened.Get(), &children))
        return Fail("cannot list " + key.Text + ": " + ErrorText(status));
    int result = 0;
    // A sub-key that fails has reported itself and turns the result into 1, but its siblings are
    // still dumped.
    for (const auto& child : children)
        result |= Dump(Below(key, child));
    return result;
}

// Serves both `protect` and `unprotect`. The key must exist, as it is opened without creating it.
int Protect(const KeyName& key, bool protect)
{
    OpenedKey opened(OpenKey(key, KEY_READ, /*create*/ false));
    if (!opened)
        return 1;
    LSTATUS status = Platform::RegSetKeyProtection(opened.Get(), nullptr, protect);
    return status == ERROR_SUCCESS ? 0 : Fail("cannot change " + key.Text + ": " + ErrorText(status));
}

// Exit code 2 tells a wrong command line apart from a command that failed, which gives 1.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The view is recognised only as the first argument. It is then removed, so that the command
    // is args[0] and the positions below hold with or without it.
    if (!args.empty() && (args[0] == "--view=32" || args[0] == "--view=64"))
    {
        view = args[0] == "--view=32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
        args.erase(args.begin());
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
        return args.empty() ? Usage() : (std::fputs(kUsage, stdout), 0);
    const std::string command = args[0];
    // Key paths, value names and texts are kept as UTF-16: bytes that are not UTF-8 would be
    // stored as another text. A string record keeps its bytes as they are.
    static const char* const kTexts[] = {"command", "key path", "value name", "value type", "text"};
    // The index is the argument's position: for `set`, 3 is the type and 4 the data. Only data of
    // type "string" is exempt.
    for (size_t i = 0; i < args.size() && i < std::size(kTexts); ++i)
        if (!(i == 4 && args[3] == "string") && !Platform::IsUtf8(args[i].data(), args[i].size()))
            return Fail(std::string("the ") + kTexts[i] + " is not UTF-8: " + Platform::ShowUtf8(args[i]));
    KeyName key;
    // Comes before the command is looked at, so a bad key is reported as such even when the
    // command is unknown too.
    if (args.size() >= 2 && !ParseKey(args[1], &key))
        return Fail("not a key (ROOT\\PATH with ROOT one of HKLM, HKCU, HKCR, HKU): " + args[1]);
    // Gives null for an argument that was left out, which Get and Delete tell apart from an empty
    // one.
    auto arg = [&](size_t i) { return i < args.size() ? args[i].c_str() : nullptr; };

    if (command == "get" && (args.size() == 2 || args.size() == 3))
        return Get(key, arg(2));
    if (command == "set" && args.size() == 5)
        return Set(key, arg(2), arg(3), arg(4));
    if (command == "add" && args.size() == 2)
        return Add(key);
    if (command == "delete" && (args.size() == 2 || args.size() == 3))
        return Delete(key, arg(2));
    if ((command == "protect" || command == "unprotect") && args.size() == 2)
        return Protect(key, command == "protect");
    if (command == "dump" && args.size() == 2)
        return Dump(key);
    if (command == "dump" && args.size() == 1)
    {
        int result = 0;
        // HKEY_CURRENT_USER is left out; it is a branch of HKEY_USERS, which is dumped here.
        for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_USERS"})
        {
            KeyName rootKey;
            ParseKey(root, &rootKey);
            result |= Dump(rootKey);
        }
        return result;
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return Usage();
}
}

// What was printed must have reached the output for the run to succeed.
int main(int argc, char** argv)
{
    return Platform::ExitStatusAfterOutput("tolvar-reg", Run(argc, argv));
}
