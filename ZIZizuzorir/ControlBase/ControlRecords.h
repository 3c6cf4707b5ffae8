#pragma once
// The payloads of a control's notifications, and the handle through which menus reach a
// control. The records made for every pointer event, value change and condition change come
// from locked pools of reusable blocks, so they may be made and released on any thread; a
// record is filled before it is posted and only read afterwards.
#include "ZIZizuzorir/Application/KeyCode.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/ReuseAllocator.h"

namespace VX
{
class LControl;

// A point in the receiving control's coordinates.
class LPointParam : public virtual LRefCountedObject
{
public:
    LPointParam(int32_t x, int32_t y) : x(x), y(y) {}
    // "point(x, y)".
    StringW ToString() const override;

    int32_t x;
    int32_t y;
};

class LPointWithModifiersParam : public LPointParam,
                                 public PooledAllocation<LPointWithModifiersParam, 32, /*ThreadSafe*/ true>
{
public:
    // Null when the pool gives no block.
    static RCPtr<LPointWithModifiersParam> Create(PointT<int32_t> point, uint32_t modifiers, int32_t detail);
    // The point's text, then "  modifiers: 0x" and eight hexadecimal digits.
    StringW ToString() const override;

    uint32_t modifiers;
    int32_t detail; // the wheel direction of wheel events (0 down, 1 up, 2 left, 3 right); else 0

protected:
    LPointWithModifiersParam(PointT<int32_t> point, uint32_t modifiers, int32_t detail)
        : LPointParam(point.x, point.y), modifiers(modifiers), detail(detail)
    {
    }
};

class LMouseButtonParam : public LPointWithModifiersParam,
                          public PooledAllocation<LMouseButtonParam, 32, /*ThreadSafe*/ true>
{
public:
    using PooledAllocation<LMouseButtonParam, 32, true>::operator new;
    using PooledAllocation<LMouseButtonParam, 32, true>::operator delete;

    // Null when the pool gives no block.
    static RCPtr<LMouseButtonParam> Create(int32_t button, PointT<int32_t> point, uint32_t modifiers, int32_t pressWord,
                                           int32_t heldButtons, int32_t detail);

    // The index of a button in per-button state: 0 left, 1 middle, 2 right; -1 for another.
    static int32_t ButtonIndex(int32_t button) { return button == 1 ? 0 : button == 2 ? 1 : button == 4 ? 2 : -1; }

    int32_t button;      // 1 left, 2 middle, 4 right
    int32_t pressWord;   // the root window's; the control only carries it
    int32_t heldButtons; // the buttons still held, same bits; 0 when none

private:
    LMouseButtonParam(int32_t button, PointT<int32_t> point, uint32_t modifiers, int32_t pressWord, int32_t heldButtons,
                      int32_t detail)
        : LPointWithModifiersParam(point, modifiers, detail), button(button), pressWord(pressWord),
          heldButtons(heldButtons)
    {
    }
};

// The payload of "NID_VALUE_CHANGE".
class LValueParam : public virtual LRefCountedObject, public PooledAllocation<LValueParam, 4, /*ThreadSafe*/ true>
{
public:
    // Null when the pool gives no block.
    static RCPtr<LValueParam> Create(double value, double mappedValue);
    // "ValueParam = " and the value.
    StringW ToString() const override;

    double value;       // the new value as a fraction 0..1
    double mappedValue; // the value in the control's range

private:
    LValueParam(double value, double mappedValue) : value(value), mappedValue(mappedValue) {}
};

// A key offered to a control's siblings; a receiver that handles it sets passOn to 0.
class LSiblingKeyParam : public virtual LRefCountedObject
{
public:
    static RCPtr<LSiblingKeyParam> Create(const KeyCode& key, const RCPtr<LControl>& source);
    ~LSiblingKeyParam() override;

    KeyCode key;
    RCPtr<LControl> source;
    int32_t passOn = -1;

private:
    LSiblingKeyParam(const KeyCode& key, const RCPtr<LControl>& source);
};

// A change of a control's conditions (the masks of condition bits) at a point.
class LConditionsParam : public virtual LRefCountedObject,
                         public PooledAllocation<LConditionsParam, 4, /*ThreadSafe*/ true>
{
public:
    // Null when the pool gives no block.
    static RCPtr<LConditionsParam> Create(uint32_t previous, uint32_t current, PointT<double> point);
    // "(x, y)" of the point.
    StringW ToString() const override;

    uint32_t previous;
    uint32_t current;
    PointT<double> point;

protected:
    // A derived parameter larger than the pool's blocks takes a block of its own.
    LConditionsParam(uint32_t previous, uint32_t current, PointT<double> point)
        : previous(previous), current(current), point(point)
    {
    }
};

// What menus hold instead of the control they serve: its reference to the control counts as
// one of the control's internal references, so the two are released together.
class LMenuItemUpdater : public virtual LRefCountedObject
{
public:
    explicit LMenuItemUpdater(const RCPtr<LControl>& control);
    ~LMenuItemUpdater() override;

    const RCPtr<LControl>& GetControl() const { return mControl; }

private:
    friend class LControl;
    RCPtr<LControl> mControl;
};
}
