#pragma once
// Received SysEx bytes of one input event, kept in a chain of fixed-size chunks so that a
// dump of any length can be queued while the reader takes it piece by piece.
//
// Chunks come from the input queue's chunk pool, which is refilled outside the queue's
// spin lock: a buffer never allocates, it only takes chunks the queue reserved. Buffers and
// pool are guarded by the lock of the queue that holds them.
#include "Platform/Kernel/Wdm.h"

constexpr ULONG kSysExChunkSize = 256;
// Chunks a buffer takes when it starts; longer messages take more as they grow.
constexpr ULONG kSysExInitialChunks = 4;
constexpr ULONG kSysExChunkTag = PoolTag("BxSw");

struct SysExChunk
{
    SysExChunk* next;
    UCHAR data[kSysExChunkSize];
};

class SysExChunkPool
{
public:
    SysExChunkPool() = default;
    ~SysExChunkPool();
    SysExChunkPool(const SysExChunkPool&) = delete;
    SysExChunkPool& operator=(const SysExChunkPool&) = delete;

    ULONG Count() const { return mCount; }
    // A free chunk, or null when the pool is empty.
    SysExChunk* Take();
    // Adds a chain of chunks linked through `next`.
    void Give(SysExChunk* chain);

    // Allocates a chain of up to `count` chunks (fewer when the pool of the kernel runs
    // out). Call at no more than DISPATCH_LEVEL and outside spin locks.
    static SysExChunk* AllocateChain(ULONG count);
    static void FreeChain(SysExChunk* chain);

private:
    SysExChunk* mFree = nullptr;
    ULONG mCount = 0;
};

class SysExBuffer
{
public:
    bool IsInUse() const { return mReadChunk != nullptr; }
    // Takes the first chunks from the pool; false when the pool has none.
    bool Start(SysExChunkPool& pool);
    // Appends bytes; answers how many were stored (fewer only when the pool ran dry).
    ULONG Write(SysExChunkPool& pool, const UCHAR* bytes, ULONG count);
    // Copies up to `capacity` unread bytes; a chunk read to its end moves to the end of
    // the chain for reuse.
    ULONG Read(UCHAR* destination, ULONG capacity);
    // Gives every chunk back to the pool; the buffer is then unused.
    void Release(SysExChunkPool& pool);

    bool IsDrained() const { return mReadChunk == mWriteChunk && mReadOffset == mWriteOffset; }
    // The last byte read was 0xF7: the reader reached the end of a SysEx message.
    bool EndRead() const { return mEndRead; }

private:
    SysExChunk* mReadChunk = nullptr; // first chunk of the chain
    SysExChunk* mWriteChunk = nullptr;
    SysExChunk* mLastChunk = nullptr;
    ULONG mReadOffset = 0;  // bytes, within mReadChunk
    ULONG mWriteOffset = 0; // bytes, within mWriteChunk
    bool mEndRead = false;
};
