#pragma once
// Writing and removing the installation's registry values so that running a step again
// changes nothing: a value is written only when it differs, and removed only while it still
// holds what this installation wrote.
#include "Programs/Setup/InstallationValues.h"

namespace Installation
{
// The text of a REG_SZ value. ERROR_FILE_NOT_FOUND when the key or the value is missing,
// ERROR_INVALID_DATA when the value is not text; otherwise the registry's result.
LSTATUS ReadText(const RegistryText& where, std::u16string* text);

// Writes the value unless it already holds its text (`*written` tells which), creating the
// key as needed. ERROR_SUCCESS or the registry's error.
LSTATUS WriteText(const RegistryText& value, bool* written);

// Deletes the value when it holds its text (a path however spelled, for a value that holds one);
// a missing value, or one that another installation wrote since, is left (`*deleted` false). ERROR_SUCCESS or the registry's error.
LSTATUS DeleteText(const RegistryText& value, bool* deleted);

// Deletes the key when it has neither values nor sub-keys (`*deleted` tells whether); a
// missing key is no error.
LSTATUS DeleteKeyIfEmpty(const KeyInView& key, bool* deleted);

// A registry result as words, for messages: the registry's own (a full or damaged store names
// its file).
std::string RegistryErrorText(LSTATUS status);
}
