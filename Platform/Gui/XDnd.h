#pragma once
// Inside the window substitute: the XDND side of drop targets.
#include "Platform/Gui/XConnection.h"

namespace Platform::Gui
{
// An XdndEnter, XdndPosition, XdndLeave or XdndDrop message for the window: handled (true), or
// false for any other client message.
bool HandleXdndMessage(ThreadState& thread, XConnection& x, HWND window, const XClientMessageEvent& event);
// The window goes: its drop target is let go of.
void ForgetDropTarget(HWND window);
}
