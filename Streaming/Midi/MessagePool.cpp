/*
 * Keeps two free lists of non-paged items, one for messages and one for SysEx segments, each under
 * its own spin lock. Take fills a caller's stock from these lists first and allocates the rest
 * with no lock held; the caller then draws from its stock without locking, and Return or the
 * Release methods put items back on the lists. Released items go back to the kernel only when the
 * pool is destroyed.
 */
#include "Streaming/Midi/MessagePool.h"

#include "Streaming/Common/SpinLockGuard.h"

namespace
{
// Moves up to `wanted` items from the list `from` onto `to`; the count moved.
template <class Item>
ULONG MoveItems(Item*& from, Item*& to, ULONG wanted)
{
    ULONG moved = 0;
    for (; moved < wanted && from; ++moved)
    {
        Item* item = from;
        from = item->next;
        item->next = to;
        to = item;
    }
    return moved;
}

// Allocates items onto `to` until it gained `wanted` (counting `have` already there); the
// count it holds then, less than `wanted` when memory ran out.
template <class Item>
ULONG AllocateItems(Item*& to, ULONG have, ULONG wanted)
{
    for (; have < wanted; ++have)
    {
        auto* item = static_cast<Item*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(Item), kMidiMessageTag));
        if (!item)
            break;
        item->next = to;
        to = item;
    }
    return have;
}

template <class Item>
void FreeItems(Item*& list)
{
    // The link is read before the item is freed, since it lies inside the item.
    while (Item* item = list)
    {
        list = item->next;
        ExFreePoolWithTag(item, kMidiMessageTag);
    }
}
}

OutMessage* MessageStock::TakeMessage()
{
    OutMessage* message = messages;
    if (message)
    {
        // The link is read first, because the reset below overwrites it along with whatever the
        // item's last use left.
        messages = message->next;
        *message = OutMessage{};
        message->state = kOutEmpty;
    }
    return message;
}

SysExSegment* MessageStock::TakeSegment()
{
    SysExSegment* segment = segments;
    if (segment)
    {
        segments = segment->next;
        *segment = SysExSegment{};
    }
    return segment;
}

MessagePool::MessagePool()
{
    KeInitializeSpinLock(&mMessageLock);
    KeInitializeSpinLock(&mSegmentLock);
}

MessagePool::~MessagePool()
{
    FreeItems(mFreeMessages);
    FreeItems(mFreeSegments);
}

// With 3 messages wanted and 2 on the free list, MoveItems yields 2 and AllocateItems adds 1. The
// counts ignore what the stock held before, and a failure gives back the whole stock, so start
// from an empty one.
bool MessagePool::Take(ULONG messages, ULONG segments, MessageStock* stock)
{
    ULONG haveMessages;
    {
        SpinLockGuard guard(mMessageLock);
        haveMessages = MoveItems(mFreeMessages, stock->messages, messages);
    }
    ULONG haveSegments;
    {
        SpinLockGuard guard(mSegmentLock);
        haveSegments = MoveItems(mFreeSegments, stock->segments, segments);
    }
    haveMessages = AllocateItems(stock->messages, haveMessages, messages);
    haveSegments = AllocateItems(stock->segments, haveSegments, segments);
    if (haveMessages < messages || haveSegments < segments)
    {
        Return(stock);
        return false;
    }
    return true;
}

void MessagePool::Return(MessageStock* stock)
{
    while (OutMessage* message = stock->messages)
    {
        stock->messages = message->next;
        ReleaseMessage(message);
    }
    while (SysExSegment* segment = stock->segments)
    {
        stock->segments = segment->next;
        ReleaseSegment(segment);
    }
}

void MessagePool::ReleaseMessage(OutMessage* message)
{
    SpinLockGuard guard(mMessageLock);
    message->next = mFreeMessages;
    mFreeMessages = message;
}

void MessagePool::ReleaseSegment(SysExSegment* segment)
{
    SpinLockGuard guard(mSegmentLock);
    segment->next = mFreeSegments;
    mFreeSegments = segment;
}
