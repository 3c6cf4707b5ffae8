/*
 * The name rules the registry template shares across its object types: which names are anonymous,
 * which are free, and how two lists merge.
 */
#include "ZIZizuzorir/ControlBase/SkinRegistry.h"

#include <algorithm>

namespace VX
{
bool IsAnonymousSkinName(const StringW& name)
{
    return name.StartsWith(StringW(u"*"));
}

int32_t MergeSkinNames(StringArrayT& names, const StringArrayT& stored)
{
    // The search covers names just added, so one repeated in `stored` is appended once.
    for (const StringW& name : stored)
        if (names.Find(name) < 0)
            names.AddString(name);
    if (names.GetCount() > 1)
        std::stable_sort(names.GetData(), names.GetData() + names.GetCount());
    return static_cast<int32_t>(names.GetCount());
}

bool IsFreeSkinName(const StringW& name, const StringArrayT& namesInUse)
{
    return !name.IsEmpty() && !IsAnonymousSkinName(name) && namesInUse.Find(name) < 0;
}
}
