#pragma once
// What the clipboard service needs of the program: the window that owns what the program puts
// on the system clipboard, and the edit target the edit commands go to (that of the active
// window's focus control). The application object answers it.
#include "Platform/Gui/GuiTypes.h"

namespace VX
{
class IEditTargetSource
{
public:
    // The native window of the program's main window; null before it exists.
    virtual HWND GetClipboardOwner() const = 0;
    // Whether the current edit target can perform the edit kind; false without one.
    virtual bool CanPerformEdit(int32_t kind) const = 0;
    // The current edit target's result, or 1 when there is none or it cannot perform the kind.
    virtual int32_t PerformEdit(int32_t kind) = 0;

protected:
    ~IEditTargetSource() = default;
};
}
