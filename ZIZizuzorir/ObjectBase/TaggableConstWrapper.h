#pragma once
// VX::LTaggableConstWrapper: a taggable list item that shows an object it may only read (a
// skin's looks and parts in the editor's lists). Its text is the object's.
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LTaggableConstWrapper : public LTaggableObject
{
public:
    explicit LTaggableConstWrapper(const ConstRCPtr<LRefCountedObject>& object) : mObject(object) {}

    // The object's text; empty when it wraps nothing.
    StringW ToString() const override { return mObject.ToString(); }
    const ConstRCPtr<LRefCountedObject>& GetObject() const { return mObject; }

private:
    const ConstRCPtr<LRefCountedObject> mObject;
};
}
