#pragma once
// Shapes that controls keep and renderers draw, cache and rebuild when told: a polyline (points
// and a line width) and a list of coloured rectangles. Each has a modified flag, which its
// owner sets after a change and a renderer clears when it rebuilds what it cached of it, and a
// handle, its address, that keys the renderers' caches: a shape must stay at one address while
// cached shapes of it are to be reused. A polyline may be cached in several forms, each with a
// flag of its own: the form rebuilt first must not hide the change from the others.
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

#include <cstdint>
#include <vector>

namespace VX
{
// The forms a renderer caches of a polyline: its points as segments taken two at a time, as
// one open line, as a closed outline and as a filled polygon.
enum class PolylineForm : uint8_t
{
    Lines,
    Strip,
    Outline,
    Fill,
};

template <class T>
class PolylineT
{
public:
    uint32_t GetCount() const { return static_cast<uint32_t>(mPoints.size()); }
    const PointT<T>* GetPoints() const { return mPoints.data(); }
    const PointT<T>& GetPoint(uint32_t index) const { return mPoints[index]; }
    // Replaces the points; marks the polyline modified.
    void SetPoints(std::vector<PointT<T>> points)
    {
        mPoints = std::move(points);
        SetModified(true);
    }
    T GetLineWidth() const { return mLineWidth; }
    void SetLineWidth(T width)
    {
        mLineWidth = width;
        SetModified(true);
    }
    // Whether any form, or the one form, has a change not yet taken.
    bool IsModified() const { return mModified != 0; }
    bool IsModified(PolylineForm form) const { return (mModified & Bit(form)) != 0; }
    // Sets or clears the flags of every form, or of the one form.
    void SetModified(bool modified) { mModified = modified ? kAllForms : 0; }
    void SetModified(PolylineForm form, bool modified)
    {
        mModified = modified ? uint8_t(mModified | Bit(form)) : uint8_t(mModified & ~Bit(form));
    }
    // The form's flag, cleared: what a renderer calls as it decides whether to rebuild.
    bool TakeModified(PolylineForm form)
    {
        bool modified = IsModified(form);
        SetModified(form, false);
        return modified;
    }
    intptr_t GetHandle() const { return reinterpret_cast<intptr_t>(this); }

private:
    static constexpr uint8_t kAllForms = 0x0F;
    static constexpr uint8_t Bit(PolylineForm form) { return uint8_t(1u << uint8_t(form)); }

    std::vector<PointT<T>> mPoints;
    T mLineWidth = 1;
    uint8_t mModified = 0; // a bit per form
};

template <class T>
class ColorRectListT
{
public:
    struct Entry
    {
        RectT<T> rect;
        uint32_t color; // 0xAARRGGBB
    };

    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }
    const Entry& GetEntry(uint32_t index) const { return mEntries[index]; }
    // Replaces the rectangles; marks the list modified.
    void SetEntries(std::vector<Entry> entries)
    {
        mEntries = std::move(entries);
        mModified = true;
    }
    // What every rectangle's x and width, and y and height, are multiplied by when drawn.
    const PointT<T>& GetScale() const { return mScale; }
    void SetScale(const PointT<T>& scale)
    {
        mScale = scale;
        mModified = true;
    }
    bool IsModified() const { return mModified; }
    void SetModified(bool modified) { mModified = modified; }
    intptr_t GetHandle() const { return reinterpret_cast<intptr_t>(this); }

private:
    std::vector<Entry> mEntries;
    PointT<T> mScale{1, 1};
    bool mModified = false;
};
}
