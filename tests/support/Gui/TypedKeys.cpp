/*
 * Types text as synthetic key input: KeyOf finds the key and Shift state, and TypeKeys stops at
 * the first failure.
 */
#include "tests/support/Gui/TypedKeys.h"

#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"

namespace TestSupport::Gui
{
namespace
{
// The key of the character and whether Shift goes with it; false without one.
bool KeyOf(char character, int& virtualKey, bool& shift)
{
    shift = character >= 'A' && character <= 'Z';
    if (shift || (character >= '0' && character <= '9') || character == ' ')
        virtualKey = character;
    else if (character >= 'a' && character <= 'z')
        virtualKey = character - 'a' + 'A';
    else if (character == '.')
        virtualKey = VK_OEM_PERIOD;
    else if (character == '-')
        virtualKey = VK_OEM_MINUS;
    else
        return false;
    return true;
}
}

bool TypeKeys(const std::string& text)
{
    for (char character : text)
    {
        int key = 0;
        bool shift = false;
        if (!KeyOf(character, key, shift))
            return false;
        const bool typed = (!shift || Platform::PressKey(VK_SHIFT, true)) && Platform::TypeKey(key);
        // Shift is released before typed is checked, so a failed key does not leave it held down.
        if ((shift && !Platform::PressKey(VK_SHIFT, false)) || !typed)
            return false;
    }
    return true;
}
}
