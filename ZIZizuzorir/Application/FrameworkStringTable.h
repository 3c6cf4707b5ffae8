#pragma once
// The framework's built-in string table: its own messages (start-up error, edit menu, image
// and OpenGL failures, time words) in the nine languages it ships, with empty help texts.
#include "ZIZizuzorir/Application/StringTable.h"

namespace VX
{
// The one shared table of the process, made on the first call (safe against a concurrent first
// call; its ids then join the known ids): every holder sees a change of its language or entries.
RCPtr<LStringTable> CreateFrameworkStringTable();
// The table the framework's own texts are shown from: the one the application object was made
// with, else the built-in table. The application object sets it while it lives (null: none).
RCPtr<LStringTable> GetApplicationFrameworkStringTable();
void SetApplicationFrameworkStringTable(const RCPtr<LStringTable>& table);
}
