#pragma once
// VX::LWrapperStringable: a counted, taggable copy of one wide string whose text is the
// string: the data of a list's text items, the payload of text notifications.
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LWrapperStringable : public LTaggableObject
{
public:
    explicit LWrapperStringable(const StringW& text) : mText(text) {}

    // A new wrapper of a copy of `text`, handed out as the taggable object it is.
    static RCPtr<LTaggableObject> Create(const StringW& text)
    {
        return RCPtr<LTaggableObject>(new LWrapperStringable(text));
    }

    StringW ToString() const override { return mText; }
    const StringW& GetString() const { return mText; }

private:
    const StringW mText;
};
}
