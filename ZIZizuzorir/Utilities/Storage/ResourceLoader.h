#pragma once
// Whole files and embedded resources into memory: the control panel's skins, string tables
// and images come from either. A path that begins with "::" names a resource of the program:
// the rest, upper-cased, with every "." and " " turned into "_" ("::skin.main json" is
// SKIN_MAIN_JSON). None of these throws for a missing file or resource: E_FAIL, with the
// output left empty; so for a path that is no regular file (ReadRegularFile), which is never
// waited on, and for a file larger than the caller's bound, which is refused before it is read.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

#include <cstdint>
#include <string>
#include <vector>

struct HINSTANCE__;

namespace VX
{
// The module in which resources are looked up; null (the default) is the program itself. The
// control panel's start-up stores its instance handle here before it loads any skin or image.
extern HINSTANCE__* ResourceModule;

// The resource's bytes, which belong to the module (never freed), and their count.
HRESULT LoadResource(const StringW& name, const StringW& type, const void** data, uint32_t* length);
// A file of at most `maxFileBytes`, or a resource; on failure the cause goes to `reason` when
// given ("not found", "a FIFO, not a regular file", "larger than 16777216 bytes", ...).
HRESULT LoadFileOrResource(const StringW& path, const StringW& type, uint64_t maxFileBytes, std::vector<uint8_t>& bytes,
                           std::string* reason = nullptr);
// The same into a new movable global memory block (GMEM_MOVEABLE) that the caller owns and
// frees with GlobalFree; null on failure.
HRESULT LoadFileOrResourceGlobal(const StringW& path, const StringW& type, uint64_t maxFileBytes, void** block,
                                 uint32_t* length);
}
