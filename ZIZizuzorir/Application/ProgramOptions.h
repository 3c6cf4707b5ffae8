#pragma once
// The control panel's command-line options: "-DEBUG_CONSOLE" (the debug output on the console,
// or with ":port" and ":port:host" as UDP datagrams), "renderer_gdi" (draw with GDI+) and
// "-SKIN_SOURCE=<folder>" (the skin source tree to load the description from, with the skin
// editor's own skin) and "-EDIT_SKIN" (the skin editor opened at start-up), all in any letter
// case; and the renderer types the program can draw with.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <string>

namespace VX
{
struct DebugConsoleOption
{
    bool openConsole = false; // "-DEBUG_CONSOLE" without ":"
    bool setTarget = false;   // "-DEBUG_CONSOLE:" with a port: port and host below
    int32_t port = 0;
    std::string host; // upper-cased as the command line was; empty: this machine
};

// Reads the option from the UTF-8 command line: the text is upper-cased byte by byte first, so
// that the option (and a host name in it) is found in any case. "-DEBUG_CONSOLE:" at the very
// end, or without a port before a ":", sets nothing.
DebugConsoleOption ReadDebugConsoleOption(const std::string& commandLine);
// Sends the debug output where the option says.
void ApplyDebugConsoleOption(const DebugConsoleOption& option);

// Whether "renderer_gdi" follows a "-" or "/" as an option of its own, outside the
// "-SKIN_SOURCE=" argument (a folder of that name is no option).
bool HasRendererGdiOption(const StringW& commandLine);

// The folder of "-SKIN_SOURCE=<folder>" (the name in any letter case): the whole argument after
// the "=" as CommandLineToArgvW splits the command line, so that a quoted path keeps its blanks
// and a path its "/"; of several the last. Empty when there is none: the program then reads its
// description from its resources.
StringW ReadSkinSourceOption(const StringW& commandLine);

// Whether an argument, as CommandLineToArgvW splits the command line, is "-EDIT_SKIN".
bool HasEditSkinOption(const StringW& commandLine);

constexpr int32_t kRendererOpenGL = 0;
constexpr int32_t kRendererGdiPlus = 1;
// A stored renderer type the program can draw with; any other gives GDI+: a settings file is
// the user's to edit, and the Direct3D 9 back-end (2) draws nothing here.
int32_t SupportedRendererType(int32_t stored);
}
