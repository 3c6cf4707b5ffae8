// The purgeable object cache (slots reused by age of last use, purges, invalidation, the use
// count and the wrapping clock) and the hashed list under it.
#include "ZIZizuzorir/Renderer/PurgableObjectCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace VX;

namespace
{
class LMarker : public LRefCountedObject
{
public:
    explicit LMarker(int key) : mKey(key) {}
    int mKey;
};

using Cache = PurgableObjectCache<LMarker, intptr_t, intptr_t, GetSelf<intptr_t>, 8, GetBits<8, 4, intptr_t>>;

// Acquires the key and fills its slot when empty; true when the slot was empty.
bool Use(Cache& cache, intptr_t key)
{
    RCPtr<LMarker>& slot = cache.Acquire(key, false);
    if (slot)
        return false;
    slot = new LMarker(int(key));
    return true;
}

struct EvictionCase
{
    const char* name;
    int capacity;
    std::function<void(Cache&)> steps;
    std::vector<intptr_t> held;    // keys whose objects are still there
    std::vector<intptr_t> dropped; // keys without an entry or with an empty one
};

class CacheEviction : public testing::TestWithParam<EvictionCase>
{};

TEST_P(CacheEviction, KeepsAndDropsTheKeysItShould)
{
    const EvictionCase& c = GetParam();
    Cache cache(c.capacity);
    c.steps(cache);
    for (intptr_t key : c.held)
    {
        const Cache::Entry* entry = cache.FindEntry(key);
        ASSERT_NE(entry, nullptr) << "key " << key;
        EXPECT_FALSE(entry->IsEmpty()) << "key " << key;
        EXPECT_EQ(entry->mObject->mKey, key);
    }
    for (intptr_t key : c.dropped)
    {
        const Cache::Entry* entry = cache.FindEntry(key);
        EXPECT_TRUE(!entry || entry->IsEmpty()) << "key " << key;
    }
}

constexpr intptr_t A = 0x100, B = 0x200, C = 0x300, D = 0x400;

const EvictionCase kEvictionCases[] = {
    // B's last use lies further back than A's.
    EvictionCase{"RecentlyUsedStays",
                 2,
                 [](Cache& c) {
                     for (intptr_t key : {A, B, A, C})
                         Use(c, key);
                 },
                 {A, C},
                 {B}},
    EvictionCase{"OldestGoes",
                 2,
                 [](Cache& c) {
                     for (intptr_t key : {A, B, C})
                         Use(c, key);
                 },
                 {B, C},
                 {A}},
    // Entries not used since the previous purge lose their objects; a new key takes one.
    EvictionCase{"NewKeysTakePurgedEntries",
                 2,
                 [](Cache& c) {
                     Use(c, A);
                     Use(c, B);
                     c.Purge();
                     Use(c, B);
                     c.Purge();
                     EXPECT_TRUE(c.FindEntry(A)->IsEmpty());
                     EXPECT_TRUE(Use(c, C));
                 },
                 {B, C},
                 {A}},
    // An empty entry is taken before any full one, however old that is.
    EvictionCase{"NewKeysTakeAnEmptyEntryBeforeAnOlderFullOne",
                 2,
                 [](Cache& c) {
                     Use(c, A);
                     Use(c, B);
                     c.Acquire(B, true); // emptied and used: B's last use is the newest
                     Use(c, C);
                 },
                 {A, C},
                 {B}},
    EvictionCase{"EqualKeysShareAnEntry",
                 2,
                 [](Cache& c) {
                     Use(c, A);
                     EXPECT_FALSE(Use(c, A)) << "found filled";
                     Use(c, B);
                 },
                 {A, B},
                 {}},
    // B's stamp equals the mark of the first purge: not below it, so it stays.
    EvictionCase{"TheLastUseBeforeAPurgeSurvivesTheNext",
                 2,
                 [](Cache& c) {
                     Use(c, A);
                     Use(c, B);
                     c.Purge();
                     c.Purge();
                 },
                 {B},
                 {A}},
    EvictionCase{"ReleaseEmptiesButKeepsTheEntry",
                 2,
                 [](Cache& c) {
                     Use(c, A);
                     Use(c, B);
                     EXPECT_EQ(c.Release(A), 0);
                     EXPECT_EQ(c.Release(C), 1) << "absent";
                     EXPECT_NE(c.FindEntry(A), nullptr);
                     EXPECT_TRUE(Use(c, A)) << "empty, refilled";
                 },
                 {A, B},
                 {C}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CacheEviction, testing::ValuesIn(kEvictionCases),
                         [](const testing::TestParamInfo<EvictionCase>& info) { return std::string(info.param.name); });

TEST(CacheUse, AnInvalidatingAcquireGivesAnEmptySlotUsedOnce)
{
    Cache cache(4);
    for (int i = 0; i < 5; ++i)
        Use(cache, A);
    EXPECT_EQ(cache.FindEntry(A)->mHits, 5u);
    RCPtr<LMarker>& slot = cache.Acquire(A, true);
    EXPECT_FALSE(slot);
    EXPECT_EQ(cache.FindEntry(A)->mHits, 1u);
    EXPECT_EQ(cache.FindEntry(A)->mStamp, cache.GetClock());
}

TEST(CacheUse, TheUseCountStopsAtItsLargestValue)
{
    Cache cache(1);
    Use(cache, A);
    const_cast<Cache::Entry*>(cache.FindEntry(A))->mHits = 4294967294u;
    Use(cache, A);
    EXPECT_EQ(cache.FindEntry(A)->mHits, 4294967295u);
    Use(cache, A);
    EXPECT_EQ(cache.FindEntry(A)->mHits, 4294967295u);
}

// A cache whose clock a test sets, to reach its wrap without 2^32 uses: as if it had been
// purged last at `clock`.
class WrappingCache : public Cache
{
public:
    WrappingCache() : Cache(2) {}
    void SetClock(uint32_t clock) { mClock = mPurgeMark = clock; }
};

TEST(CacheUse, ThePurgeComparesStampsAcrossTheClocksWrap)
{
    WrappingCache cache;
    cache.SetClock(4294967293u);
    Use(cache, A);           // stamp 4294967294
    cache.Purge();           // mark 4294967294, just below the wrap
    Use(cache, B);           // stamp 4294967295
    cache.Acquire(B, false); // the clock wraps: stamp 0
    ASSERT_EQ(cache.GetClock(), 0u);
    cache.Purge();
    // B was used after the mark, though its stamp is numerically below it; A's last use is
    // the mark itself.
    EXPECT_FALSE(cache.FindEntry(B)->IsEmpty());
    EXPECT_FALSE(cache.FindEntry(A)->IsEmpty());
    cache.Purge();
    EXPECT_TRUE(cache.FindEntry(A)->IsEmpty());
    EXPECT_FALSE(cache.FindEntry(B)->IsEmpty());
}

TEST(CacheUse, AgesCountAcrossTheClocksWrap)
{
    WrappingCache cache;
    cache.SetClock(4294967294u);
    Use(cache, A); // stamp 4294967295
    Use(cache, B); // stamp 0
    Use(cache, C); // A is the older, though its stamp is the larger
    EXPECT_TRUE(cache.FindEntry(A) == nullptr);
    EXPECT_FALSE(cache.FindEntry(B)->IsEmpty());
}

// The hashed list alone.
intptr_t KeyOf(const std::pair<intptr_t, int>& item)
{
    return item.first;
}
using List = HashedList<std::pair<intptr_t, int>, intptr_t, KeyOf, 8, GetBits<8, 4, intptr_t>>;

TEST(HashedList, ReplacesTheItemOfAnExistingKeyAndKeepsTheCount)
{
    List list;
    EXPECT_TRUE(list.Add({0x10, 1}));
    EXPECT_TRUE(list.Add({0x20, 2}));
    EXPECT_FALSE(list.Add({0x10, 3}));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Find(0x10, nullptr)->second, 3);
    EXPECT_EQ(list.Find(0x30, nullptr), nullptr);
    EXPECT_TRUE(list.Remove(0x10));
    EXPECT_FALSE(list.Remove(0x10));
    EXPECT_EQ(list.GetCount(), 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Find(0x20, nullptr), nullptr);
}

TEST(HashedList, KeysDifferingInTheLowFourBitsOrBy4096ShareABucket)
{
    struct Case
    {
        intptr_t first, second;
        bool shared;
    };
    const Case cases[] = {
        {0x1230, 0x1234, true}, {0x1230, 0x1230 + 4096, true}, {0x1230, 0x1240, false}, {0x0, 0xFF0, false}};
    for (const Case& c : cases)
    {
        List list;
        list.Add({c.first, 1});
        list.Add({c.second, 2});
        uint32_t bucket = GetBits<8, 4>(c.first);
        EXPECT_EQ(list.GetBucketCount(bucket), c.shared ? 2u : 1u) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(list.Find(c.first, nullptr)->second, 1);
        EXPECT_EQ(list.Find(c.second, nullptr)->second, 2);
    }
}
}
