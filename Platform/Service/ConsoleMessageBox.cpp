/*
 * Writes a message box's caption and text to standard error in one write and returns at once,
 * without waiting for anybody.
 */
#include "Platform/Service/ConsoleMessageBox.h"

#include "Platform/Text/TextConversion.h"

#include <unistd.h>

#include <string>

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    std::string line = (caption ? Platform::Utf16ToUtf8(caption) : std::string("Error")) + ": " +
                       (text ? Platform::Utf16ToUtf8(text) : std::string()) + "\n";
    // A failed write changes nothing for the caller, who gets IDOK either way.
    if (write(STDERR_FILENO, line.data(), line.size()) < 0)
    {
    }
    return IDOK;
}
