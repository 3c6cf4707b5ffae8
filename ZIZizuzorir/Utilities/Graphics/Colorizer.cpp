#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
namespace
{
RCPtrArray<LColorizer>& Registry()
{
    static RCPtrArray<LColorizer> registry;
    return registry;
}

LColorizer* EntryAt(uint32_t index)
{
    return Registry().GetAt(index)->Get();
}

// Where `candidate` goes: after every entry that is equal to it (same values and name) or
// before it.
uint32_t InsertPosition(const LColorizer* candidate)
{
    uint32_t low = 0, high = Registry().GetCount();
    while (low < high)
    {
        uint32_t middle = low + (high - low) / 2;
        const LColorizer* entry = EntryAt(middle);
        bool notAfter = entry->IsSame(candidate) || entry->IsLess(candidate);
        if (notAfter)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool IsAnonymous(const LColorizer* colorizer)
{
    return colorizer->GetName().StartsWith(StringW(u"*"));
}

// Compares two floats for the registry order: -1, 0 or 1.
int Order(float a, float b)
{
    return a < b ? -1 : (a == b ? 0 : 1);
}

// Compares two colours for the registry order: by the packed value, then, for colours that
// pack alike, by their components.
int Order(const ColorRGBA& a, const ColorRGBA& b)
{
    int32_t packedA = static_cast<int32_t>(a.ToARGB()), packedB = static_cast<int32_t>(b.ToARGB());
    if (packedA != packedB)
        return packedA < packedB ? -1 : 1;
    for (int order : {Order(a.alpha, b.alpha), Order(a.red, b.red), Order(a.green, b.green), Order(a.blue, b.blue)})
        if (order != 0)
            return order;
    return 0;
}

void (*gAdopted)() = nullptr;
}

void LColorizer::SetAdoptionHandler(void (*adopted)())
{
    gAdopted = adopted;
}

LColorizer::LColorizer(const StringW& name, int32_t type, const ColorRGBA& color, const ColorRGBA& endColor,
                       float startX, float startY, float endX, float endY)
    : mName(name), mType(type), mColor(color), mGradientEndColor(type == Solid ? ColorRGBA() : endColor),
      mGradientStartX(type == Solid ? 0 : startX), mGradientStartY(type == Solid ? 0 : startY),
      mGradientEndX(type == Solid ? 0 : endX), mGradientEndY(type == Solid ? 0 : endY)
{
}

LColorizer::~LColorizer() = default;

RCPtr<LColorizer> LColorizer::FindOrCreate(const ColorRGBA& color, int32_t type, const ColorRGBA& endColor,
                                           float startX, float startY, float endX, float endY)
{
    RCPtr<LColorizer> candidate(new LColorizer(StringW(), type, color, endColor, startX, startY, endX, endY));
    uint32_t position = InsertPosition(candidate.Get());
    // The empty name sorts before every entry of equal value, so the entry at the position is
    // the first of that value.
    if (position > 0 && EntryAt(position - 1)->HasSameValues(candidate.Get()))
        return RCPtr<LColorizer>(EntryAt(position - 1));
    if (position < Registry().GetCount() && EntryAt(position)->HasSameValues(candidate.Get()))
        return RCPtr<LColorizer>(EntryAt(position));
    candidate->mName = StringW(u"*") + candidate->ToString();
    Registry().InsertAt(position, candidate);
    candidate->AddInternalReference();
    return candidate;
}

RCPtr<LColorizer> LColorizer::RegisterNamed(const StringW& name, const ColorRGBA& color, int32_t type,
                                            const ColorRGBA& endColor, float startX, float startY, float endX,
                                            float endY)
{
    if (name.IsEmpty() || name.StartsWith(StringW(u"*")))
        return nullptr;
    RCPtr<LColorizer> candidate(new LColorizer(name, type, color, endColor, startX, startY, endX, endY));
    for (uint32_t i = 0, count = Registry().GetCount(); i < count; ++i)
    {
        LColorizer* entry = EntryAt(i);
        if (entry->mName == name)
            return entry->HasSameValues(candidate.Get()) ? RCPtr<LColorizer>(entry) : nullptr;
    }
    uint32_t position = InsertPosition(candidate.Get());
    uint32_t adopted = Registry().GetCount();
    if (position > 0 && IsAnonymous(EntryAt(position - 1)) && EntryAt(position - 1)->HasSameValues(candidate.Get()))
        adopted = position - 1;
    else if (position < Registry().GetCount() && IsAnonymous(EntryAt(position)) &&
             EntryAt(position)->HasSameValues(candidate.Get()))
        adopted = position;
    if (adopted < Registry().GetCount())
    {
        // The anonymous entry takes the name, and with it the place a named entry sorts to:
        // anonymous entries sort before the named ones of equal value ("*" is small), so left
        // where it was it could sit out of order and be missed by later searches.
        RCPtr<LColorizer> entry;
        Registry().RemoveItem(adopted, entry);
        entry->mName = name;
        Registry().InsertAt(InsertPosition(entry.Get()), entry);
        if (gAdopted)
            gAdopted();
        return entry;
    }
    Registry().InsertAt(position, candidate);
    candidate->AddInternalReference();
    return candidate;
}

bool LColorizer::HasSameValues(const LColorizer* other) const
{
    if (!other || mType != other->mType || !(mColor == other->mColor))
        return false;
    return mType == Solid || (mGradientEndColor == other->mGradientEndColor &&
                              mGradientStartX == other->mGradientStartX && mGradientStartY == other->mGradientStartY &&
                              mGradientEndX == other->mGradientEndX && mGradientEndY == other->mGradientEndY);
}

bool LColorizer::IsSame(const LColorizer* other) const
{
    return HasSameValues(other) && mName == other->mName;
}

bool LColorizer::IsLess(const LColorizer* other) const
{
    if (!other)
        return false;
    if (mType != other->mType)
        return mType < other->mType;
    if (int order = Order(mColor, other->mColor))
        return order < 0;
    if (mType != Solid)
    {
        for (int order :
             {Order(mGradientEndColor, other->mGradientEndColor), Order(mGradientStartX, other->mGradientStartX),
              Order(mGradientStartY, other->mGradientStartY), Order(mGradientEndX, other->mGradientEndX),
              Order(mGradientEndY, other->mGradientEndY)})
            if (order != 0)
                return order < 0;
    }
    return mName < other->mName;
}

StringW LColorizer::ToString() const
{
    StringW key = StringW::Format(u"%d:%s", mType, mColor.ToHexText().GetString());
    if (mType != Solid)
        key += StringW::Format(u":%s:%f:%f:%f:%f", mGradientEndColor.ToHexText().GetString(), double(mGradientStartX),
                               double(mGradientStartY), double(mGradientEndX), double(mGradientEndY));
    return key;
}

HRESULT LColorizer::ReleaseInternalReferences()
{
    RCPtrArray<LColorizer>& registry = Registry();
    int32_t index = registry.FindItem(this);
    if (index >= 0)
    {
        RCPtr<LColorizer> entry;
        registry.RemoveItem(static_cast<uint32_t>(index), entry);
        // The registry's count goes first, so that letting go of its reference is no last
        // outside release.
        DropInternalReference();
        entry = nullptr;
    }
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}
}
