#pragma once
// Text typed as a person types it on the US keyboard, through XTest: each character by its own
// key, so that what arrives is the key a keyboard gives for it (a character's code is a virtual
// key's only for capitals and digits: "." is Delete's, "-" Insert's).
#include <string>

namespace TestSupport::Gui
{
// Each character's key pressed and released where the X keyboard focus is: letters (capitals
// with Shift held), digits, the blank, "." and "-". False at the first character without a key
// here, or when the input could not be made; the characters before it are typed.
bool TypeKeys(const std::string& text);
}
