#pragma once
// What the skin fuzz targets do with a description that loaded: make its controls as the
// program would, and save it and read the saved description back. Either breaks the run at once
// (TestSupport::Require) when it goes wrong; libFuzzer's time and memory limits catch the ones
// that do not end or grow without bound.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"

#include <string>

namespace SkinFuzz
{
// Makes what CreateEveryControl uses, when it is not made yet: a control factory made afterwards
// is the one whose store the skin model asks for shared resources.
void StartControlMaking();

// Makes every top-level control of every skin, through a control factory holding the
// description and the headless environment's registered control types, in a layout window
// drawn by the GDI renderer, and lets go of it. The factory, the environment and the renderer
// are made once per process; the description is let go of afterwards. A class no type is registered for raises, as
// documented, and counts as the end of that control. With `draw`, each control of a size of its
// own, up to 256 pixels a side, is drawn offscreen as `tolvar-skin render` draws it (its images
// read then, or drawn without), and then every colour part the description registered, made
// to declare the largest size a description may give it, is drawn into 8 × 8 pixels, holding
// no bitmap larger than that.
void CreateEveryControl(const VX::RCPtr<VX::LApplicationDescriptor>& application, bool draw = false);

// Saves the description with the JSON skin writer into a fresh folder of the machine root
// (TOLVAR_ROOT, else the temporary folder): either the save fails with E_FAIL, or the saved
// description reads back (from "::", as the fuzzed one was) and, when `compare`, dumps as the
// description does without the skin editor's skin (which a save puts in a file of its own,
// which "::" does not reach); and its string-id header holds only the lines the generator
// writes.
void SaveAndReadBack(const VX::RCPtr<VX::LApplicationDescriptor>& application, bool compare);
}
