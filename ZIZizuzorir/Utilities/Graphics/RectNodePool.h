#pragma once
// The nodes of every region (RectList) in the process come from one pool of 512 slots, so that
// regions rebuilt on every paint do not churn the heap. Freed slots go to the back of a ring of
// free slot indices and are handed out again in the order they were freed; when all 512 are
// out, nodes come from the heap and go back to it. One lock guards the pool, so regions may
// be made and dropped on any thread.
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

namespace VX
{
struct RectNode
{
    EdgeRect rect;
    RectNode* next = nullptr;
};

class RectNodePool
{
public:
    static constexpr uint32_t kCapacity = 512;

    // A node with all four edges 0 and no link; never null (throws std::bad_alloc only when the
    // pool is full and the heap is exhausted).
    static RectNode* Allocate();
    // Back to the pool, or to the heap when it did not come from the pool. Null is ignored.
    static void Free(RectNode* node);
    // Nodes handed out and not yet freed, pool and heap alike.
    static uint32_t GetLiveCount();
    // The largest live count ever reached.
    static uint32_t GetPeakCount();
};
}
