/*
 * Checks memory blocks that can also be reached through a file descriptor. The first test follows
 * one block from allocation through range lookups to its release; the second collects calls that
 * must be refused. Lookups are tried at the block's edges, where one byte decides.
 */
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
TEST(VirtualMemory, BlocksAreWholePagesOfZerosFoundByAnyRangeInside)
{
    // 5000 bytes need two pages of 4096, so bytes 0 to 8191 belong to the block.
    auto* block = static_cast<BYTE*>(VirtualAlloc(nullptr, 5000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[8191], 0) << "rounded up to two pages";
    block[8191] = 1;

    Platform::SharedMemoryRange range;
    // 100 + 8092 = 8192 ends exactly at the block's end; the 8093 tried below passes it by one
    // byte.
    ASSERT_TRUE(Platform::FindSharedMemory(reinterpret_cast<ULONG64>(block + 100), 8092, &range));
    EXPECT_EQ(range.Offset, 100u);
    EXPECT_TRUE(range.Writable);
    BYTE last = 0;
    EXPECT_EQ(pread(range.Descriptor, &last, 1, 8191), 1);
    EXPECT_EQ(last, 1) << "the descriptor holds the block itself";
    // The descriptor is the caller's to close.
    close(range.Descriptor);
    EXPECT_FALSE(Platform::FindSharedMemory(reinterpret_cast<ULONG64>(block + 100), 8093, &range));
    EXPECT_FALSE(Platform::FindSharedMemory(reinterpret_cast<ULONG64>(block), 0, &range));
    EXPECT_FALSE(Platform::FindSharedMemory(reinterpret_cast<ULONG64>(block) - 1, 2, &range));

    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_FALSE(Platform::FindSharedMemory(reinterpret_cast<ULONG64>(block), 1, &range));
}

TEST(VirtualMemory, RefusesWhatItDoesNotOffer)
{
    BYTE byte;
    struct Case
    {
        const char* what;
        LPVOID address;
        SIZE_T size;
        DWORD type;
        DWORD protect;
    };
    // Each row has one thing wrong and is otherwise acceptable, so the refusal can be put down to
    // that.
    const Case allocations[] = {
        {"at an address", &byte, 4096, MEM_COMMIT, PAGE_READWRITE},
        {"nothing", nullptr, 0, MEM_COMMIT, PAGE_READWRITE},
        {"reserved only", nullptr, 4096, MEM_RESERVE, PAGE_READWRITE},
        {"executable", nullptr, 4096, MEM_COMMIT, 0x40},
    };
    for (const Case& c : allocations)
    {
        EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    LPVOID block = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    // The refused calls leave the block as it was, so the proper release further down still
    // succeeds.
    EXPECT_FALSE(VirtualFree(block, 4096, MEM_RELEASE)) << "a block goes whole";
    EXPECT_FALSE(VirtualFree(static_cast<BYTE*>(block) + 1, 0, MEM_RELEASE)) << "only from its start";
    EXPECT_FALSE(VirtualFree(&byte, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE)) << "twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
}
