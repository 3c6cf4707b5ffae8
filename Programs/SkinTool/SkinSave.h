#pragma once
// `tolvar-skin save SOURCE TARGET`: the description of SOURCE (a skin folder, or "::" for the
// running program's resources) written into the skin folder TARGET, as the skin editor saves:
// one factory loads the source, a second one made for the target (which loads whatever the
// target holds, pointing its store there) saves it.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <string>
#include <vector>

namespace SkinTool
{
// 0; E_FAIL with the reason when the source does not load or the save fails (the factory's
// load or save error). The skin files of the source that could not be read and were passed
// over go to `passedOver`; a save never writes what stood in for one of them.
HRESULT SaveSkinSource(const VX::StringW& source, const VX::StringW& target, std::string& error,
                       std::vector<std::string>& passedOver);
}
