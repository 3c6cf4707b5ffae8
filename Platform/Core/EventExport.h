#pragma once
// Handing an event to another process: the device host signals a program's event through a
// duplicate of the eventfd behind it.
#include "Platform/Core/Handles.h"

namespace Platform
{
// A new descriptor (close-on-exec) of the eventfd behind an event handle; -1 when the handle
// is not an open event.
int DuplicateEventDescriptor(HANDLE handle);
}
