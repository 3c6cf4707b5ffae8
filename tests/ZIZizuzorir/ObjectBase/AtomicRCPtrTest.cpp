#include "ZIZizuzorir/ObjectBase/AtomicRCPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using VX::RCPtr;

// Readers take their own reference while writers swap the slot: nothing is freed under a
// reader, and every object goes once the slot and its readers let go.
TEST(AtomicRCPtr, ReadersKeepWhatTheyLoadedWhileWritersSwap)
{
    class Counted : public virtual VX::LRefCountedObject
    {
    public:
        explicit Counted(std::atomic<int>& alive) : mAlive(alive) { ++mAlive; }
        ~Counted() override { --mAlive; }
        int value = 42;

    private:
        std::atomic<int>& mAlive;
    };

    std::atomic<int> alive{0};
    {
        VX::AtomicRCPtr<Counted> slot(RCPtr<Counted>(new Counted(alive)));
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&] {
                while (!stop)
                {
                    RCPtr<Counted> held = slot.Load();
                    if (held)
                    {
                        EXPECT_EQ(held->value, 42);
                    }
                }
            });
        for (int i = 0; i < 2000; ++i)
            slot.Exchange(i % 7 ? RCPtr<Counted>(new Counted(alive)) : nullptr);
        stop = true;
        for (auto& reader : readers)
            reader.join();
        slot.Release();
        EXPECT_FALSE(slot.Load());
    }
    EXPECT_EQ(alive, 0);
}
}
