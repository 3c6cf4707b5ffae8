#pragma once
// The keyboard and mouse-button state as the calling thread has read it from its input: it
// changes as the thread takes the key and button messages made from X input out of its queue
// (messages posted by programs do not change it).
#include "Platform/Gui/VirtualKeys.h"

// High bit: the key is down; low bit: toggled (flips at every press, as Caps Lock's light).
// The generic VK_SHIFT, VK_CONTROL and VK_MENU are down while either side's key is.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
