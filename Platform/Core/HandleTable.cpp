#include "Platform/Core/HandleTable.h"
#include "Platform/Core/WinError.h"

#include <mutex>
#include <vector>

namespace Platform
{
namespace
{
// A value is (generation << 17 | slot + 1) << 2: a multiple of 4 below 2^31 like the handles
// of Windows, never 0 and never -1. The generation changes each time a slot is reused, so a
// stale handle names nothing instead of an unrelated object.
constexpr uint32_t kSlotBits = 17;
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = (1u << 12) - 1;

struct Slot
{
    std::shared_ptr<HandleObject> object;
    uint32_t generation = 0;
};

class HandleTable
{
public:
    HANDLE Insert(std::shared_ptr<HandleObject> object)
    {
        std::lock_guard<std::mutex> guard(mLock);
        uint32_t index;
        if (!mFree.empty())
        {
            index = mFree.back();
            mFree.pop_back();
        }
        else if (mSlots.size() < kMaxSlots)
        {
            index = static_cast<uint32_t>(mSlots.size());
            mSlots.emplace_back();
        }
        else
        {
            return nullptr;
        }
        Slot& slot = mSlots[index];
        slot.object = std::move(object);
        uintptr_t value = ((uintptr_t{slot.generation} << kSlotBits) | (index + 1)) << 2;
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<HandleObject> Reference(HANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mLock);
        Slot* slot = Find(handle);
        return slot ? slot->object : nullptr;
    }

    // The object is released outside the lock: its destructor may close descriptors or
    // wait for nothing, but must never run under the table's lock.
    std::shared_ptr<HandleObject> Remove(HANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mLock);
        Slot* slot = Find(handle);
        if (!slot)
            return nullptr;
        std::shared_ptr<HandleObject> object = std::move(slot->object);
        slot->generation = (slot->generation + 1) & kGenerationMask;
        mFree.push_back(static_cast<uint32_t>(slot - mSlots.data()));
        return object;
    }

private:
    Slot* Find(HANDLE handle)
    {
        uintptr_t value = reinterpret_cast<uintptr_t>(handle);
        if (value == 0 || (value & 3) || value > 0x7FFFFFFFu)
            return nullptr;
        value >>= 2;
        uint32_t index = static_cast<uint32_t>(value & kMaxSlots);
        uint32_t generation = static_cast<uint32_t>(value >> kSlotBits);
        if (index == 0 || index > mSlots.size())
            return nullptr;
        Slot& slot = mSlots[index - 1];
        if (!slot.object || slot.generation != generation)
            return nullptr;
        return &slot;
    }

    std::mutex mLock;
    std::vector<Slot> mSlots;
    std::vector<uint32_t> mFree;
};

// Never destroyed: threads that outlive main may still close their handles.
HandleTable& Table()
{
    static HandleTable* table = new HandleTable;
    return *table;
}
}

HANDLE InsertHandle(std::shared_ptr<HandleObject> object)
{
    HANDLE handle = Table().Insert(std::move(object));
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

std::shared_ptr<HandleObject> ReferenceHandle(HANDLE handle)
{
    return Table().Reference(handle);
}

void SetInvalidHandleError()
{
    SetLastError(ERROR_INVALID_HANDLE);
}
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<Platform::HandleObject> object = Platform::Table().Remove(handle);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Closed();
    return TRUE;
}
