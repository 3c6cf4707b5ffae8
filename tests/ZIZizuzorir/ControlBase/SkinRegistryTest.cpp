// The sorted skin registry over a kind of entry that counts the reads of its name and its
// comparisons: look-ups by name that stay right through renames and removals, and the work of
// registering many named entries, which must grow as N log N and not as N squared.
#include "ZIZizuzorir/ControlBase/SkinRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VX;

namespace
{
// Entries ordered by their key, then by name; equivalent when their keys are equal.
class LCountedEntry : public virtual LRefCountedObject
{
public:
    static inline uint64_t sWork = 0;

    LCountedEntry(const char16_t* name, int key) : mName(name), mKey(key) {}

    const StringW& GetName() const
    {
        ++sWork;
        return mName;
    }
    StringW ToString() const override { return StringW(std::to_string(mKey).c_str()); }
    bool IsLess(const LCountedEntry* other) const
    {
        ++sWork;
        return mKey != other->mKey ? mKey < other->mKey : mName < other->mName;
    }

private:
    friend class SkinRegistry<LCountedEntry>;

    bool IsNotAfter(const LCountedEntry& candidate) const
    {
        return IsLess(&candidate) || (mKey == candidate.mKey && mName == candidate.mName);
    }
    bool IsEquivalent(const LCountedEntry& other) const
    {
        ++sWork;
        return mKey == other.mKey;
    }

    StringW mName;
    int mKey;
};

RCPtr<LCountedEntry> Entry(const std::u16string& name, int key)
{
    return RCPtr<LCountedEntry>(new LCountedEntry(name.c_str(), key));
}

std::u16string Name(int i)
{
    std::string narrow = "look" + std::to_string(i);
    return {narrow.begin(), narrow.end()};
}
}

TEST(SkinRegistry, LookUpsByNameFollowInsertsRenamesAndRemovals)
{
    SkinRegistry<LCountedEntry> registry;
    RCPtr<LCountedEntry> b = Entry(u"same", 2), a = Entry(u"same", 1), c = Entry(u"other", 3);
    registry.Insert(b);
    registry.Insert(a);
    registry.Insert(c);
    // Of two entries of one name, the first in the registry's order.
    EXPECT_EQ(a, registry.FindByName(StringW(u"same")));
    EXPECT_EQ(c, registry.FindByName(StringW(u"other")));
    EXPECT_FALSE(registry.FindByName(StringW(u"none")));

    registry.Rename(a, StringW(u"renamed"));
    EXPECT_EQ(a, registry.FindByName(StringW(u"renamed")));
    EXPECT_EQ(b, registry.FindByName(StringW(u"same")));

    EXPECT_EQ(S_OK, registry.Leave(*b));
    EXPECT_FALSE(registry.FindByName(StringW(u"same")));
    EXPECT_EQ(2u, registry.GetCount());

    // An anonymous twin takes the name it is registered under, and is found by it.
    RCPtr<LCountedEntry> anonymous = registry.FindOrCreate(Entry(u"", 7));
    EXPECT_EQ(u"*7", std::u16string(anonymous->GetName().GetString()));
    EXPECT_EQ(anonymous, registry.RegisterNamed(Entry(u"seven", 7)));
    EXPECT_EQ(anonymous, registry.FindByName(StringW(u"seven")));
    EXPECT_FALSE(registry.FindByName(StringW(u"*7")));
}

TEST(SkinRegistry, RegisteringManyNamedEntriesCostsNLogN)
{
    SkinRegistry<LCountedEntry> registry;
    constexpr int kCount = 4096;
    LCountedEntry::sWork = 0;
    // A reader's order: each name looked up, then its entry registered.
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_FALSE(registry.FindByName(StringW(Name(i).c_str())));
        registry.RegisterNamed(Entry(Name(i), (i * 7919) % kCount));
    }
    ASSERT_EQ(uint32_t(kCount), registry.GetCount());
    for (int i = 0; i < kCount; i += 97)
        EXPECT_EQ((i * 7919) % kCount,
                  std::stoi(registry.FindByName(StringW(Name(i).c_str()))->ToString().ToNarrow().GetString()));
    // A few bisections of log2(N) steps per entry; a walk of the registry per look-up would be
    // about N * N / 2.
    EXPECT_LT(LCountedEntry::sWork, uint64_t(8 * kCount * std::log2(kCount)));
}

// A skin reader's looks may share one name (a reader inserts each look as it is defined), and a
// look list names one of them many times over: each look-up, and letting go of each entry, costs
// a bisection, not a walk of the entries before those of that name.
TEST(SkinRegistry, EntriesSharingANameAreFoundAndReleasedAtLogNCost)
{
    SkinRegistry<LCountedEntry> registry;
    constexpr int kCount = 4096;
    std::vector<RCPtr<LCountedEntry>> entries;
    for (int i = 0; i < kCount; ++i)
        entries.push_back(Entry(Name(i), i));
    entries.push_back(Entry(u"same", kCount + 1));
    entries.push_back(Entry(u"same", kCount));
    for (const RCPtr<LCountedEntry>& entry : entries)
        registry.Insert(entry);
    LCountedEntry::sWork = 0;
    // Of the entries of one name, the first in the registry's order.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(entries.back(), registry.FindByName(StringW(u"same")));
    for (const RCPtr<LCountedEntry>& entry : entries)
        EXPECT_EQ(S_OK, registry.Leave(*entry));
    EXPECT_EQ(0u, registry.GetCount());
    EXPECT_FALSE(registry.FindByName(StringW(u"same")));
    // A walk of the registry up to that name at each look-up would be kCount * kCount.
    EXPECT_LT(LCountedEntry::sWork, uint64_t(8 * kCount * std::log2(kCount)));
}
