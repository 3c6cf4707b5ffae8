#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValuesItems.h"

using VX::ParamValues;
using VX::Variant;
namespace VariantType = VX::VariantType;

namespace
{
bool IsBorrowed(const Variant& value)
{
    return value.GetType() == VariantType::BorrowedBytes || value.GetType() == VariantType::BorrowedData;
}

// The steps of a non-empty index: one per item of a list index, else the index itself. An
// empty list, an empty step or a borrowed one addresses nothing.
bool IndexSteps(const Variant& index, std::vector<Variant>& steps)
{
    steps.clear();
    if (IsBorrowed(index))
        return false;
    if (index.GetType() != VariantType::List)
    {
        steps.push_back(index);
        return true;
    }
    VX::VariantListCursor items(index);
    HRESULT result;
    for (Variant step; items.Next(step, &result);)
    {
        if (result != S_OK || step.IsEmpty() || IsBorrowed(step))
            return false;
        steps.push_back(step);
    }
    return !steps.empty();
}

ParamValues AsList(const Variant& value)
{
    ParamValues list;
    if (!value.IsEmpty() && IsParamValuesList(value))
        list.Assign(value);
    return list;
}

// A save that a cache without storage does not implement keeps nothing and refuses nothing.
bool SaveFailed(int32_t saved)
{
    return saved < 0 && saved != E_NOTIMPL;
}
}

LParamCache::LParamCache(int32_t slotCount)
    : mSlotCount(slotCount > 0 ? slotCount : 0), mSlots(static_cast<size_t>(mSlotCount))
{
}

int32_t LParamCache::SetParamValue(const ParamCacheKey& key, const Variant& value, bool persist)
{
    if (!IsSlot(key.offset))
        return -1;
    const int32_t offset = key.offset;
    VX::CAutoEventLock lock(&mLock);
    Variant& slot = mSlots[static_cast<size_t>(offset)];
    if (key.index.IsEmpty())
    {
        if (slot == value)
            return S_FALSE;
        if (persist)
        {
            int32_t saved = SaveParamValue(offset, value);
            if (SaveFailed(saved))
                return saved;
        }
        slot = value;
        return 0;
    }

    // The levels are worked on as copies and stored only when they changed, so a refused key
    // or an unchanged item leaves the slot as it was; a whole value held there gives way to
    // the indexed items once one is stored.
    std::vector<Variant> steps;
    if (!IndexSteps(key.index, steps))
        return -1;

    // Level 0 is the slot; each further level the value of the item its step names above.
    std::vector<ParamValues> levels(steps.size());
    levels[0] = AsList(slot);
    for (size_t level = 1; level < steps.size(); ++level)
    {
        Variant below;
        ParamValuesGetItem(levels[level - 1], offset, steps[level - 1], below);
        levels[level] = AsList(below);
    }

    ParamValues& last = levels.back();
    int32_t result = value.IsEmpty() ? ParamValuesRemoveItem(last, offset, steps.back())
                                     : ParamValuesSetItem(last, offset, steps.back(), value);
    if (result != S_OK)
        return result == 1 ? 1 : -1;

    for (size_t level = steps.size() - 1; level > 0; --level)
        ParamValuesSetItem(levels[level - 1], offset, steps[level - 1], levels[level]);
    if (persist)
    {
        int32_t saved = SaveParamValue(offset, levels[0]);
        if (SaveFailed(saved))
            return saved;
    }
    slot = levels[0];
    return 0;
}

int32_t LParamCache::GetParamValue(const ParamCacheKey& key, Variant& value)
{
    value.Clear();
    if (!IsSlot(key.offset))
        return -1;
    const int32_t offset = key.offset;
    VX::CAutoEventLock lock(&mLock);
    const Variant& slot = mSlots[static_cast<size_t>(offset)];
    if (key.index.IsEmpty())
    {
        value = slot;
        return 0;
    }
    std::vector<Variant> steps;
    if (!IsParamValuesList(slot) || !IndexSteps(key.index, steps))
        return -1;
    ParamValues level = AsList(slot);
    for (size_t step = 0; step + 1 < steps.size(); ++step)
    {
        Variant below;
        if (ParamValuesGetItem(level, offset, steps[step], below) != S_OK)
            return S_FALSE;
        level = AsList(below);
    }
    return ParamValuesGetItem(level, offset, steps.back(), value) == S_OK ? S_OK : S_FALSE;
}

void LParamCache::LoadParamValues(int32_t) {}

int32_t LParamCache::SaveParamValue(int32_t, const Variant&)
{
    return E_NOTIMPL;
}
