#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

namespace VX
{
namespace
{
bool IsAnonymous(const LColorizer* colorizer)
{
    return colorizer->GetName().StartsWith(StringW(u"*"));
}

// The entry sorts before the candidate, or with it as the same colorizer (same values and name).
bool IsNotAfter(const LColorizer& entry, const LColorizer& candidate)
{
    return entry.IsSame(&candidate) || entry.IsLess(&candidate);
}

// The registry order, and where a candidate goes: after every entry that is not after it.
struct Candidate
{
    const LColorizer* object;
};
struct RegistryOrder
{
    using is_transparent = void;
    bool operator()(const RCPtr<LColorizer>& a, const RCPtr<LColorizer>& b) const { return a->IsLess(b.Get()); }
    bool operator()(const Candidate& candidate, const RCPtr<LColorizer>& entry) const
    {
        return !IsNotAfter(*entry, *candidate.object);
    }
    bool operator()(const RCPtr<LColorizer>& entry, const Candidate& candidate) const
    {
        return IsNotAfter(*entry, *candidate.object);
    }
};

// The registry: the colorizers in the registry order, in a balanced tree, with each entry's
// place beside it and an index of the named ones (a name is registered once; anonymous names,
// key texts, may repeat for values that print alike), so that registering, finding and releasing
// each cost log N comparisons and a skin of N colorizers costs N log N, not N squared.
class ColorizerRegistry
{
public:
    using Entries = std::multiset<RCPtr<LColorizer>, RegistryOrder>;
    using Place = Entries::const_iterator;

    ColorizerRegistry() = default;
    // The entries go after the registry is empty, so that one let go of while they go finds
    // nothing to leave.
    ~ColorizerRegistry()
    {
        Entries entries;
        entries.swap(mEntries);
        mPlaces.clear();
        mNamed.clear();
    }
    ColorizerRegistry(const ColorizerRegistry&) = delete;
    ColorizerRegistry& operator=(const ColorizerRegistry&) = delete;

    // Where the candidate goes: the first entry after it.
    Place PlaceOf(const LColorizer& candidate) const { return mEntries.upper_bound(Candidate{&candidate}); }
    Place Begin() const { return mEntries.begin(); }
    Place End() const { return mEntries.end(); }

    // The entry registered under that name (not an anonymous one), or null.
    LColorizer* FindByName(const StringW& name) const
    {
        auto found = mNamed.find(name);
        return found == mNamed.end() ? nullptr : found->second;
    }

    void Insert(const RCPtr<LColorizer>& colorizer)
    {
        mPlaces[colorizer.Get()] = mEntries.insert(PlaceOf(*colorizer), colorizer);
        if (!IsAnonymous(colorizer.Get()))
            mNamed[colorizer->GetName()] = colorizer.Get();
    }

    // Takes the colorizer out (found by identity); its reference, null when it was not in.
    RCPtr<LColorizer> Remove(const LColorizer& colorizer)
    {
        auto place = mPlaces.find(&colorizer);
        if (place == mPlaces.end())
            return nullptr;
        RCPtr<LColorizer> entry = std::move(mEntries.extract(place->second).value());
        mPlaces.erase(place);
        auto named = mNamed.find(colorizer.GetName());
        if (named != mNamed.end() && named->second == &colorizer)
            mNamed.erase(named);
        return entry;
    }

private:
    Entries mEntries;
    std::unordered_map<const LColorizer*, Place> mPlaces;
    std::map<StringW, LColorizer*> mNamed;
};

ColorizerRegistry& Registry()
{
    static ColorizerRegistry registry;
    return registry;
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
    ColorizerRegistry& registry = Registry();
    const ColorizerRegistry::Place place = registry.PlaceOf(*candidate);
    // The empty name sorts before every entry of equal value, so the entry at the place is the
    // first of that value.
    if (place != registry.Begin() && (*std::prev(place))->HasSameValues(candidate.Get()))
        return *std::prev(place);
    if (place != registry.End() && (*place)->HasSameValues(candidate.Get()))
        return *place;
    candidate->mName = StringW(u"*") + candidate->ToString();
    registry.Insert(candidate);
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
    ColorizerRegistry& registry = Registry();
    if (LColorizer* entry = registry.FindByName(name))
        return entry->HasSameValues(candidate.Get()) ? RCPtr<LColorizer>(entry) : nullptr;
    const ColorizerRegistry::Place place = registry.PlaceOf(*candidate);
    auto adoptable = [&](ColorizerRegistry::Place at) {
        return IsAnonymous(at->Get()) && (*at)->HasSameValues(candidate.Get());
    };
    RCPtr<LColorizer> adopted;
    if (place != registry.Begin() && adoptable(std::prev(place)))
        adopted = *std::prev(place);
    else if (place != registry.End() && adoptable(place))
        adopted = *place;
    if (adopted)
    {
        // The anonymous entry takes the name, and with it the place a named entry sorts to:
        // anonymous entries sort before the named ones of equal value ("*" is small), so left
        // where it was it could sit out of order and be missed by later searches.
        RCPtr<LColorizer> entry = registry.Remove(*adopted);
        entry->mName = name;
        registry.Insert(entry);
        if (gAdopted)
            gAdopted();
        return entry;
    }
    registry.Insert(candidate);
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

ColorRGBA LColorizer::GetColorAt(float u, float v) const
{
    if (!IsGradient())
        return mColor;
    // In double: the squares of points far apart (any float a description may hold) pass the
    // float range, and infinity over infinity would paint the part in no colour at all.
    const double dx = double(mGradientEndX) - mGradientStartX, dy = double(mGradientEndY) - mGradientStartY;
    const double fromX = double(u) - mGradientStartX, fromY = double(v) - mGradientStartY;
    const double lengthSquared = dx * dx + dy * dy;
    double t;
    if (mType == RadialGradient)
        t = lengthSquared > 0 ? std::sqrt((fromX * fromX + fromY * fromY) / lengthSquared) : 1.0;
    else
        t = lengthSquared > 0 ? (fromX * dx + fromY * dy) / lengthSquared : 0.0;
    const float along = float(std::clamp(t, 0.0, 1.0));
    const ColorRGBA& to = mGradientEndColor;
    return {mColor.red + (to.red - mColor.red) * along, mColor.green + (to.green - mColor.green) * along,
            mColor.blue + (to.blue - mColor.blue) * along, mColor.alpha + (to.alpha - mColor.alpha) * along};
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
    if (RCPtr<LColorizer> entry = Registry().Remove(*this))
    {
        // The registry's count goes first, so that letting go of its reference is no last
        // outside release.
        DropInternalReference();
        entry = nullptr;
    }
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}
}
