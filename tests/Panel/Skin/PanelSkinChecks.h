#pragma once
// The checks the control panel's skin description must pass, over the loaded description. Each
// returns the faults it finds, one text each naming the skin and what is wrong where; none when
// the description is right. The first skin is "Standard", the second "Large".
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"

#include <string>
#include <vector>

namespace PanelSkinChecks
{
using Faults = std::vector<std::string>;

// A control the program looks up by its path of names from the top of a skin; "a|b" at the end
// means either name. A null type takes any control.
struct LookedUp
{
    const char* path;
    const char* type;
};
// Every name the program looks up, with its control type, parents before their parts.
std::vector<LookedUp> LookedUpNames();

// In both skins: every name the program and the framework controls look up, with its control
// type; look lists of the lengths each control type reads; exactly one "labelSampleRate" below
// the device view; the drop-down list, tool tip and context menu drawn unclipped above the rest.
Faults CheckLookedUpNames(const VX::LApplicationDescriptor& application);
// Every string entry has an English text; the ids the program reads are in the tables it reads
// them from.
Faults CheckStrings(const VX::LApplicationDescriptor& application);
// What every look uses: solid colorizers only, no masks, text drawn with plain colour parts, and
// no anonymous ("*") names.
Faults CheckAuthorRules(const VX::LApplicationDescriptor& application);
// The Large skin is the Standard skin with every control skin, look, non-client list and image
// part replaced by its ".2x" twin, every pixel value and the font size doubled, and nothing else
// changed.
Faults CheckLargeHalf(const VX::LApplicationDescriptor& application);
}

namespace PanelSkinChecks
{
// The description "Application.dsc" of the skin folder (or "::", the program's resources), as the
// program loads it; null with the reason.
VX::RCPtr<VX::LApplicationDescriptor> LoadDescription(const VX::StringW& skinFolder, std::string& error);
// The faults of all the checks above.
Faults CheckAll(const VX::LApplicationDescriptor& application);
}
