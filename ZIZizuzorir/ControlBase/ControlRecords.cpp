/*
 * Makes the records that travel with a control's notifications and writes their text form. Callers
 * get records from the Create functions, and the pooled ones turn a failed allocation into null,
 * so a caller must check the handle before reading it. The sibling key record has no such guard
 * and lets the exception through. The text forms are partial: a value record leaves out its mapped
 * value and a conditions record its two masks.
 */
#include "ZIZizuzorir/ControlBase/ControlRecords.h"

#include "ZIZizuzorir/ControlBase/Control.h"

#include <new>

namespace VX
{
StringW LPointParam::ToString() const
{
    return StringW::Format(u"point(%d, %d)", x, y);
}

RCPtr<LPointWithModifiersParam> LPointWithModifiersParam::Create(PointT<int32_t> point, uint32_t modifiers,
                                                                 int32_t detail)
{
    try
    {
        return new LPointWithModifiersParam(point, modifiers, detail);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

StringW LPointWithModifiersParam::ToString() const
{
    StringW text = LPointParam::ToString();
    text.Append(StringW::Format(u"  modifiers: 0x%08x", modifiers));
    return text;
}

RCPtr<LMouseButtonParam> LMouseButtonParam::Create(int32_t button, PointT<int32_t> point, uint32_t modifiers,
                                                   int32_t pressWord, int32_t heldButtons, int32_t detail)
{
    try
    {
        return new LMouseButtonParam(button, point, modifiers, pressWord, heldButtons, detail);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

RCPtr<LValueParam> LValueParam::Create(double value, double mappedValue)
{
    try
    {
        return new LValueParam(value, mappedValue);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

StringW LValueParam::ToString() const
{
    return StringW::Format(u"ValueParam = %lf", value);
}

LSiblingKeyParam::LSiblingKeyParam(const KeyCode& key, const RCPtr<LControl>& source) : key(key), source(source) {}

// Defined here, where LControl is a complete type: the header only declares it, and destroying the
// record releases a handle to one.
LSiblingKeyParam::~LSiblingKeyParam() = default;

RCPtr<LSiblingKeyParam> LSiblingKeyParam::Create(const KeyCode& key, const RCPtr<LControl>& source)
{
    return new LSiblingKeyParam(key, source);
}

RCPtr<LConditionsParam> LConditionsParam::Create(uint32_t previous, uint32_t current, PointT<double> point)
{
    try
    {
        return new LConditionsParam(previous, current, point);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

StringW LConditionsParam::ToString() const
{
    // %g drops trailing zeros, so the point 1.5, 2.0 reads "(1.5, 2)".
    return StringW::Format(u"(%g, %g)", point.x, point.y);
}

LMenuItemUpdater::LMenuItemUpdater(const RCPtr<LControl>& control) : mControl(control) {}

LMenuItemUpdater::~LMenuItemUpdater() = default;
}
