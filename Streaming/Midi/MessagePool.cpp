#include "Streaming/Midi/MessagePool.h"

#include "Streaming/Common/SpinLockGuard.h"

OutMessage* MessageStock::TakeMessage()
{
    OutMessage* message = messages;
    if (message)
    {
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
    while (OutMessage* message = mFreeMessages)
    {
        mFreeMessages = message->next;
        ExFreePoolWithTag(message, kMidiMessageTag);
    }
    while (SysExSegment* segment = mFreeSegments)
    {
        mFreeSegments = segment->next;
        ExFreePoolWithTag(segment, kMidiMessageTag);
    }
}

bool MessagePool::Take(ULONG messages, ULONG segments, MessageStock* stock)
{
    ULONG haveMessages = 0;
    {
        SpinLockGuard guard(mMessageLock);
        while (haveMessages < messages && mFreeMessages)
        {
            OutMessage* message = mFreeMessages;
            mFreeMessages = message->next;
            message->next = stock->messages;
            stock->messages = message;
            ++haveMessages;
        }
    }
    ULONG haveSegments = 0;
    {
        SpinLockGuard guard(mSegmentLock);
        while (haveSegments < segments && mFreeSegments)
        {
            SysExSegment* segment = mFreeSegments;
            mFreeSegments = segment->next;
            segment->next = stock->segments;
            stock->segments = segment;
            ++haveSegments;
        }
    }
    for (; haveMessages < messages; ++haveMessages)
    {
        auto* message = static_cast<OutMessage*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(OutMessage), kMidiMessageTag));
        if (!message)
            break;
        message->next = stock->messages;
        stock->messages = message;
    }
    for (; haveSegments < segments; ++haveSegments)
    {
        auto* segment = static_cast<SysExSegment*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(SysExSegment), kMidiMessageTag));
        if (!segment)
            break;
        segment->next = stock->segments;
        stock->segments = segment;
    }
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
