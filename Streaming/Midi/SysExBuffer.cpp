/*
 * Free chunks sit in the pool until a buffer takes them and links them into its chain. Bytes enter
 * at the write chunk and leave at the read chunk, which is the head of the chain; a chunk read to
 * its end goes to the tail, so a reader that keeps up lets the buffer run without new chunks.
 * Start has to succeed before Write, and Release ends the use by handing the whole chain back.
 */
#include "Streaming/Midi/SysExBuffer.h"

SysExChunkPool::~SysExChunkPool()
{
    FreeChain(mFree);
}

SysExChunk* SysExChunkPool::Take()
{
    SysExChunk* chunk = mFree;
    if (chunk)
    {
        mFree = chunk->next;
        chunk->next = nullptr;
        --mCount;
    }
    return chunk;
}

void SysExChunkPool::Give(SysExChunk* chain)
{
    while (chain)
    {
        // The link has to be read first, because the next line reuses it for the free list.
        SysExChunk* next = chain->next;
        chain->next = mFree;
        mFree = chain;
        ++mCount;
        chain = next;
    }
}

SysExChunk* SysExChunkPool::AllocateChain(ULONG count)
{
    SysExChunk* chain = nullptr;
    for (ULONG i = 0; i < count; ++i)
    {
        auto* chunk =
            static_cast<SysExChunk*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(SysExChunk), kSysExChunkTag));
        if (!chunk)
            break;
        chunk->next = chain;
        chain = chunk;
    }
    return chain;
}

void SysExChunkPool::FreeChain(SysExChunk* chain)
{
    while (chain)
    {
        SysExChunk* next = chain->next;
        ExFreePoolWithTag(chain, kSysExChunkTag);
        chain = next;
    }
}

bool SysExBuffer::Start(SysExChunkPool& pool)
{
    SysExChunk* first = pool.Take();
    if (!first)
        return false;
    mReadChunk = mWriteChunk = mLastChunk = first;
    // One chunk is enough to start. The others are a reserve, so an empty pool here is no failure.
    for (ULONG i = 1; i < kSysExInitialChunks; ++i)
    {
        SysExChunk* chunk = pool.Take();
        if (!chunk)
            break;
        mLastChunk->next = chunk;
        mLastChunk = chunk;
    }
    mReadOffset = mWriteOffset = 0;
    mEndRead = false;
    return true;
}

ULONG SysExBuffer::Write(SysExChunkPool& pool, const UCHAR* bytes, ULONG count)
{
    ULONG written = 0;
    while (written < count)
    {
        // The write chunk moves on only when another byte waits, so a message that exactly fills a
        // chunk takes no further one. In a fresh buffer 300 bytes go as 256 into the first chunk
        // and 44 into the second.
        if (mWriteOffset == kSysExChunkSize)
        {
            if (!mWriteChunk->next)
            {
                SysExChunk* chunk = pool.Take();
                if (!chunk)
                    break;
                mLastChunk->next = chunk;
                mLastChunk = chunk;
            }
            mWriteChunk = mWriteChunk->next;
            mWriteOffset = 0;
        }
        ULONG room = kSysExChunkSize - mWriteOffset;
        ULONG part = count - written < room ? count - written : room;
        RtlCopyMemory(mWriteChunk->data + mWriteOffset, bytes + written, part);
        mWriteOffset += part;
        written += part;
    }
    return written;
}

ULONG SysExBuffer::Read(UCHAR* destination, ULONG capacity)
{
    ULONG read = 0;
    while (read < capacity && !IsDrained())
    {
        // Chunks ahead of the write chunk are full; only the write chunk can end earlier.
        ULONG end = mReadChunk == mWriteChunk ? mWriteOffset : kSysExChunkSize;
        if (mReadOffset == end)
        {
            // Read to its end and no longer written: recycle it behind the write chunk.
            SysExChunk* done = mReadChunk;
            mReadChunk = done->next;
            done->next = nullptr;
            mLastChunk->next = done;
            mLastChunk = done;
            mReadOffset = 0;
            continue;
        }
        ULONG part = end - mReadOffset < capacity - read ? end - mReadOffset : capacity - read;
        RtlCopyMemory(destination + read, mReadChunk->data + mReadOffset, part);
        mReadOffset += part;
        read += part;
    }
    // A read that got nothing keeps the earlier answer.
    if (read > 0)
        mEndRead = destination[read - 1] == 0xF7;
    return read;
}

void SysExBuffer::Release(SysExChunkPool& pool)
{
    // The chain starts at the read chunk and includes the recycled ones, so this link reaches them
    // all.
    pool.Give(mReadChunk);
    *this = SysExBuffer();
}
