#pragma once
// Inside the window substitute: the desktop's font, as fontconfig chooses it.
#include "Platform/Gui/SystemMetrics.h"

namespace Platform::Gui
{
// Fontconfig's match for "sans-serif": its family, its size as a character height in pixels
// at `dotsPerInch` (96 when 0), its weight and slant. False when fontconfig finds no font.
bool IconTitleFont(LOGFONTW& font, int dotsPerInch);
}
