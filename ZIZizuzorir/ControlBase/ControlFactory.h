#pragma once
// The control factory: it creates controls by type name from the descriptors of the current
// skin, and holds the skins with their string tables. So far only what the application object
// reads of it.
#include "ZIZizuzorir/Application/StringTable.h"

namespace VX
{
class LControlFactory : public virtual LRefCountedObject
{
public:
    // The string table of the current skin.
    virtual RCPtr<LStringTable> GetSkinStringTable() = 0;
    // The index of the current skin: 0 once an application description is loaded; not tested
    // against the number of skins.
    virtual int32_t GetCurrentSkinIndex() const = 0;
};
}
