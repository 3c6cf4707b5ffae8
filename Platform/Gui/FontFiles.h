#pragma once
// Where the machine's TrueType files lie, standing in for the Windows fonts folder: the
// font renderer reads their naming tables itself.
#include "Platform/Base/WinDef.h"

#include <string>
#include <vector>

namespace Platform::Gui
{
// Every TrueType font file and collection (".ttf", ".ttc", any case) of the machine. When
// TOLVAR_FONT_FOLDERS is set, the files directly inside the folders it names (separated by
// ':'; a folder that cannot be listed adds nothing); otherwise every such file fontconfig
// knows. Each path once, sorted, so that a scan meets them in the same order on every run.
std::vector<std::u16string> ListTrueTypeFontFiles();
}
