/*
 * Turns the command line into start-up choices: a debug output target, GDI+ drawing, a skin source
 * folder and the skin editor. The debug option is searched for in the raw UTF-8 text, and
 * ReadDebugConsoleOption only fills a struct that ApplyDebugConsoleOption then acts on. The
 * wide-character readers share Arguments, which splits the line as Windows does, and compare in
 * lower case; each call splits anew, so they keep no state.
 */
#include "ZIZizuzorir/Application/ProgramOptions.h"

#include "Platform/Processes/CommandLine.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace VX
{
DebugConsoleOption ReadDebugConsoleOption(const std::string& commandLine)
{
    std::string text = commandLine;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DebugConsoleOption option;
    const std::string name = "-DEBUG_CONSOLE";
    if (text.find(name) == std::string::npos)
        return option;
    size_t withTarget = text.find(name + ":");
    if (withTarget == std::string::npos)
    {
        option.openConsole = true;
        return option;
    }
    // For "-DEBUG_CONSOLE:9000:PC" the name has 14 characters, so start is 15, colon 19 and end
    // 22: port 9000, host "PC".
    size_t start = withTarget + name.size() + 1;
    size_t end = text.find(' ', start);
    if (end == std::string::npos)
        end = text.size();
    // The search may run past end: in "-DEBUG_CONSOLE:9000 C:\X" it finds the colon after "C".
    // atoi still stops at the blank, and the host test below fails, so the port is 9000 and the
    // host stays empty.
    size_t colon = text.find(':', start);
    if (colon == std::string::npos)
        colon = end;
    if (colon <= start)
        return option;
    option.setTarget = true;
    option.port = std::atoi(text.substr(start, colon - start).c_str());
    if (colon + 1 < end)
        option.host = text.substr(colon + 1, end - colon - 1);
    return option;
}

void ApplyDebugConsoleOption(const DebugConsoleOption& option)
{
    if (option.openConsole)
        DebugOutput::OpenConsole();
    if (!option.setTarget)
        return;
    if (!option.host.empty())
        DebugOutput::SetHostName(option.host);
    DebugOutput::SetPort(option.port);
}

namespace
{
const char16_t kSkinSourceOption[] = u"-skin_source=";

bool IsSkinSourceArgument(const StringW& argument)
{
    StringW name(kSkinSourceOption);
    return argument.GetLength() >= name.GetLength() && argument.Mid(0, name.GetLength()).ToLower() == name;
}

// The arguments as CommandLineToArgvW splits the command line, the program's name first.
std::vector<StringW> Arguments(const StringW& commandLine)
{
    std::vector<StringW> arguments;
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(commandLine.GetString(), &count);
    for (int i = 0; split && i < count; ++i)
        arguments.emplace_back(split[i]);
    // One block holds the array and its strings, and the caller frees it. When the split fails it
    // is null and the list stays empty.
    LocalFree(split);
    return arguments;
}
}

bool HasRendererGdiOption(const StringW& commandLine)
{
    // Read without the skin source's argument, whose folder may have any name.
    StringW withoutSkinSource;
    for (const StringW& argument : Arguments(commandLine))
        if (!IsSkinSourceArgument(argument))
            withoutSkinSource += argument + StringW(u" ");
    StringW text = withoutSkinSource.ToLower();
    const WCHAR* chars = text.GetString();
    int32_t length = text.GetLength();
    for (int32_t at = 0; at < length;)
    {
        if (chars[at] != u'-' && chars[at] != u'/')
        {
            ++at;
            continue;
        }
        int32_t end = ++at;
        while (end < length && chars[end] != u'-' && chars[end] != u'/' && chars[end] != u' ')
            ++end;
        if (text.Mid(at, end - at) == u"renderer_gdi")
            return true;
        // The character that ended the word is looked at again, as it may open the next option: in
        // "-x/renderer_gdi" the "/" ends "x" and starts the match.
        at = end;
    }
    return false;
}

StringW ReadSkinSourceOption(const StringW& commandLine)
{
    StringW folder;
    for (const StringW& argument : Arguments(commandLine))
        if (IsSkinSourceArgument(argument))
            folder = argument.Mid(StringW(kSkinSourceOption).GetLength());
    return folder;
}

bool HasEditSkinOption(const StringW& commandLine)
{
    std::vector<StringW> arguments = Arguments(commandLine);
    // The program's name is no option.
    return std::any_of(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                       [](const StringW& argument) { return argument.ToLower() == u"-edit_skin"; });
}

int32_t SupportedRendererType(int32_t stored)
{
    return stored == kRendererOpenGL ? stored : kRendererGdiPlus;
}
}
