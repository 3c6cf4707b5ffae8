/*
 * Wraps the UTF-8 text in a wide string and shows it through the control environment's message
 * box.
 */
#include "ZIZizuzorir/Controls/EditorErrors.h"

#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

namespace VX
{
void ShowEditorError(const StringW& caption, const std::string& text)
{
    GetControlEnvironment().MessageBox(StringW(text.c_str()), caption, MB_OK | MB_ICONERROR);
}
}
