/*
 * Hands a path to the shell's "open" verb and reduces the outcome to success or failure.
 */
#include "ZIZizuzorir/Application/OpenWithShell.h"

#include "Platform/Gui/Shell.h"
#include "Platform/Gui/WindowState.h"

namespace VX
{
HRESULT OpenWithShell(const StringW& path)
{
    HINSTANCE result = ShellExecuteW(nullptr, u"open", path.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW's handle is really a number; 32 and below are errors.
    return reinterpret_cast<intptr_t>(result) > 32 ? S_OK : E_FAIL;
}
}
