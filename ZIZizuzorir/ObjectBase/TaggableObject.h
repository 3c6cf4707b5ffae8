#pragma once
// The item type of the framework's general lists and a base of controls and list items: a
// counted object that may carry one counted tag object, released with it.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

namespace VX
{
class LTaggableObject : public virtual LRefCountedObject
{
public:
    const RCPtr<LRefCountedObject>& GetTag() const { return mTag; }
    void SetTag(const RCPtr<LRefCountedObject>& tag) { mTag = tag; }

private:
    RCPtr<LRefCountedObject> mTag;
};
}
