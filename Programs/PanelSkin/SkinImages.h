#pragma once
// The control panel skin's images: white shapes on a transparent background, which the skin
// tints, each drawn at one and at two times its size ("<name>.png", "<name>_2x.png").
#include <string>

namespace PanelSkin
{
// Writes every image into the folder (which must exist). Empty, or why a file was not written.
std::string WriteSkinImages(const std::string& folder);
}
