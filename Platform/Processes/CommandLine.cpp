/*
 * Builds one Windows command line from the process's arguments and splits such a line back into an
 * argument array. JoinCommandLine and Split follow the same quoting rules from opposite sides, so
 * a change to the escapes in AppendQuoted needs its counterpart in Split. Both treat the first
 * argument apart, since backslashes do not escape anything in a program name.
 */
#include "Platform/Processes/CommandLine.h"

#include "Platform/Text/TextConversion.h"
#include "Platform/Core/WinError.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// One argument after the program name, quoted where Windows would need it.
void AppendQuoted(std::u16string& line, const std::u16string& argument)
{
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos)
    {
        line += argument;
        return;
    }
    line += u'"';
    size_t backslashes = 0;
    for (char16_t c : argument)
    {
        if (c == u'\\')
        {
            // Held back until the next character shows whether they stand before a quote: `a\"b`
            // is written as `"a\\\"b"`, while `a\b c` keeps its single backslash.
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, u'\\'); // before the closing quote
    line += u'"';
}

std::vector<std::u16string> Split(const char16_t* line)
{
    std::vector<std::u16string> arguments;
    size_t i = 0;
    std::u16string program;
    if (line[0] == u'"')
    {
        for (i = 1; line[i] && line[i] != u'"'; ++i)
            program += line[i];
        if (line[i])
            ++i;
    }
    // A line that begins with a blank gives an empty program name.
    for (; line[i] && !IsBlank(line[i]); ++i)
        program += line[i];
    arguments.push_back(program);
    for (;;)
    {
        while (IsBlank(line[i]))
            ++i;
        if (!line[i])
            return arguments;
        std::u16string argument;
        bool quoted = false;
        while (line[i] && (quoted || !IsBlank(line[i])))
        {
            size_t backslashes = 0;
            for (; line[i] == u'\\'; ++i)
                ++backslashes;
            if (line[i] != u'"')
            {
                argument.append(backslashes, u'\\');
                // After the backslashes may come the end or a separating blank; neither belongs to
                // the argument, and the loop condition then ends it.
                if (line[i] && (quoted || !IsBlank(line[i])))
                    argument += line[i++];
                continue;
            }
            // With 3 backslashes before the quote, 3 / 2 = 1 is kept and the odd one makes the
            // quote literal; with 2, one is kept and the quote acts as a quote.
            argument.append(backslashes / 2, u'\\');
            if (backslashes % 2)
                argument += u'"'; // an escaped quote
            else if (quoted && line[i + 1] == u'"')
                argument += line[i++]; // "" inside quotes
            else
                quoted = !quoted;
            ++i;
        }
        arguments.push_back(argument);
    }
}
}

namespace Platform
{
std::u16string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::u16string line;
    for (size_t index = 0; index < arguments.size(); ++index)
    {
        std::u16string argument = Utf8ToUtf16(arguments[index].data(), arguments[index].size());
        if (index == 0)
        {
            // The program name ends at the first blank unless quoted, and knows no escapes.
            line += argument.find_first_of(u" \t") == std::u16string::npos ? argument : u"\"" + argument + u"\"";
            continue;
        }
        line += u' ';
        AppendQuoted(line, argument);
    }
    return line;
}
}

LPWSTR GetCommandLineW()
{
    static std::once_flag once;
    // Never freed, so the pointer handed out stays valid until the process ends.
    static std::u16string* line;
    std::call_once(once, [] {
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> arguments;
        // Each argument ends in a NUL there, so an empty argument is read as an empty string and
        // not lost.
        for (std::string argument; std::getline(file, argument, '\0');)
            arguments.push_back(argument);
        line = new std::u16string(Platform::JoinCommandLine(arguments));
    });
    return line->data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count)
{
    if (!count)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> arguments;
    if (commandLine && *commandLine)
        arguments = Split(commandLine);
    else
    {
        char path[PATH_MAX];
        // readlink adds no terminator, so the length goes along; on failure the name is empty.
        ssize_t length = readlink("/proc/self/exe", path, sizeof path);
        arguments.push_back(Platform::Utf8ToUtf16(path, length > 0 ? static_cast<size_t>(length) : 0));
    }
    // The pointers, a null one after them, then the texts with their terminators share one block:
    // `a` and `bc` need 3 pointers and 2 + 3 characters. The pointers come first so that they have
    // malloc's alignment.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const auto& argument : arguments)
        bytes += (argument.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<LPWSTR*>(std::malloc(bytes));
    if (!block)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* text = reinterpret_cast<WCHAR*>(block + arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        block[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
        text += arguments[i].size() + 1;
    }
    block[arguments.size()] = nullptr;
    *count = static_cast<int>(arguments.size());
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
