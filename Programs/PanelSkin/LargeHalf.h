#pragma once
// The Large half of the control panel's skin description, made from its Standard half: every
// look, non-client list, image part and control skin gets a twin named with ".2x" that uses the
// other twins, every pixel value doubled, images "<name>_2x.png"; the colorizers and the
// imageless parts are shared. The skin "Large" follows "Standard" with the same strings and
// twice the font size.
#include <string>

namespace PanelSkin
{
// Rewrites "AppSkins/Application.dsc" of the skin folder: its first skin and the records that
// are no twins kept, the twins and the second skin made anew, saved in the skin writer's form.
// The images must be in the folder. Empty, or why nothing was written.
std::string WriteLargeHalf(const std::string& skinFolder);
}
