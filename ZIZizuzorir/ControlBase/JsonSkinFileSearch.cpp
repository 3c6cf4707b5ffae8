// The search of a load for its control skin files: each class's folders listed once, and each
// skin's file found once per suffix set, however many sub-controls use it.
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"

namespace VX
{
StringW JsonSkinReader::FileCache::FindSkinFile(const StringW& className, const StringW& skinName,
                                                const SharedSuffixes& suffixes)
{
    auto key = std::make_tuple(suffixes, className, skinName);
    auto found = mFound.find(key);
    if (found != mFound.end())
        return found->second;
    auto listed = mSkinFiles.find(className);
    if (listed == mSkinFiles.end())
        listed = mSkinFiles.emplace(className, SkinUtils::SkinFileList::OfClass(className)).first;
    static const SkinUtils::SkinSuffixes kNone;
    const StringW path = listed->second.FindBest(skinName, suffixes ? *suffixes : kNone);
    mFound.emplace(std::move(key), path);
    return path;
}
}
