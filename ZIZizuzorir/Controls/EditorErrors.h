#pragma once
// The skin editor's error box, and the guard of its handlers: an exception out of a handler
// (a file or JSON error on the way) is shown to the author there, instead of leaving the GUI
// loop.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <exception>
#include <string>

namespace VX
{
// A message box with the caption and the text (UTF-8) and an OK button.
void ShowEditorError(const StringW& caption, const std::string& text);

// Runs the work; an exception it raises is shown as a "Runtime Error". Whether it ran through.
template <class Work>
bool RunGuarded(Work&& work)
{
    try
    {
        work();
        return true;
    }
    catch (const std::exception& error)
    {
        ShowEditorError(StringW(u"Runtime Error"), error.what());
        return false;
    }
}
}
