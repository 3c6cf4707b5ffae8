#pragma once
// What controls need of the control factory: the current skin's descriptors by name, and
// children made from descriptors. The control factory answers it; controls reach it through
// their environment.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LControl;
class LControlDescriptor;

class IControlCreator
{
public:
    // The first descriptor of exactly that name in the current skin; a null handle when there
    // is none or no current skin.
    virtual const RCPtr<LControlDescriptor>& GetControlDescriptor(const StringW& descriptorName) const = 0;
    // The child control of the descriptor under the parent; null for an empty function.
    virtual RCPtr<LControl> CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                               const RCPtr<LControl>& parent) = 0;

protected:
    ~IControlCreator() = default;
};
}
