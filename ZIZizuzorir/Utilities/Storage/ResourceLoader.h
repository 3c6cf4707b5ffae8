#pragma once
// Whole files and embedded resources into memory: the control panel's skins, string tables
// and images come from either. A path that begins with "::" names a resource of the program:
// the rest, upper-cased, with every "." and " " turned into "_" ("::skin.main json" is
// SKIN_MAIN_JSON). None of these throws for a missing file or resource: E_FAIL, with the
// output left empty; so for a path that is no regular file (ReadRegularFile), which is never
// waited on.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

#include <cstdint>
#include <vector>

struct HINSTANCE__;

namespace VX
{
// The module in which resources are looked up; null (the default) is the program itself. The
// control panel's start-up stores its instance handle here before it loads any skin or image.
extern HINSTANCE__* ResourceModule;

// The resource's bytes, which belong to the module (never freed), and their count.
HRESULT LoadResource(const StringW& name, const StringW& type, const void** data, uint32_t* length);
HRESULT LoadFileOrResource(const StringW& path, const StringW& type, std::vector<uint8_t>& bytes);
// The same into a new movable global memory block (GMEM_MOVEABLE) that the caller owns and
// frees with GlobalFree; null on failure.
HRESULT LoadFileOrResourceGlobal(const StringW& path, const StringW& type, void** block, uint32_t* length);
}
