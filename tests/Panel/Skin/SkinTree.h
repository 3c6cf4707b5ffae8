#pragma once
// Walking the controls of a loaded skin, for the skin checks.
#include "tests/Panel/Skin/PanelSkinChecks.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

#include <functional>

namespace PanelSkinChecks
{
std::string Narrow(const VX::StringW& text);
// The skin's name and a colon, to start a fault.
std::string Where(const VX::LAppSkin& skin);
// The first two skins, or a fault when there are fewer.
std::vector<const VX::LAppSkin*> FirstTwoSkins(const VX::LApplicationDescriptor& application, Faults& faults);
// The name of the control skin the control uses.
std::string SkinName(const VX::LControlDescriptor& control);
// The sub-controls of the control's skin, in their order.
std::vector<const VX::LControlDescriptor*> Children(const VX::LControlDescriptor& control);
// The child of that name, else null.
const VX::LControlDescriptor* FindChild(const VX::LControlDescriptor& control, const std::string& name);
// The control at the path of names from the skin's top level ("mainControl/viewDevice"); the
// last name may list alternatives ("labelStatus|buttonStatus"), the first one found counts.
// Null when one is missing.
const VX::LControlDescriptor* FindControl(const VX::LAppSkin& skin, const std::string& path);
// Each control of the skin with its path of names ("mainControl/viewDevice"), parents first.
using ControlVisitor = std::function<void(const std::string& path, const VX::LControlDescriptor& control)>;
void ForEachControl(const VX::LAppSkin& skin, const ControlVisitor& visit);
void ForEachControlBelow(const std::string& path, const VX::LControlDescriptor& control, const ControlVisitor& visit);
}
