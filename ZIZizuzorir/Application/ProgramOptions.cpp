#include "ZIZizuzorir/Application/ProgramOptions.h"

#include "ZIZizuzorir/System/DebugStream.h"

#include <cctype>
#include <cstdlib>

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
    size_t start = withTarget + name.size() + 1;
    size_t end = text.find(' ', start);
    if (end == std::string::npos)
        end = text.size();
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

bool HasRendererGdiOption(const StringW& commandLine)
{
    StringW text = commandLine.ToLower();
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
        at = end;
    }
    return false;
}

int32_t SupportedRendererType(int32_t stored)
{
    return stored >= kRendererOpenGL && stored <= kRendererDirect3D9 ? stored : kRendererGdiPlus;
}
}
