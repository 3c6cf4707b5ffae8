#pragma once
// Named notifications: a notification carries an id and an optional parameter object. An id
// is the address of the one interned copy of its name ("NID_VALUE_CHANGE", "NID_IDLE"), so
// ids compare by address; interned names live until the process ends.
//
// Notifications are made and released at a high rate while the control panel runs; with
// recycling on, released ones wait in a process-wide pool and are handed out again.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <atomic>

namespace VX
{
using NotificationID = const WCHAR*;

// The interned copy of `name`: the entry that is this very buffer, else the entry with equal
// text (case-sensitive), else a new entry. Null for a null or empty name. Any thread.
NotificationID InternNotificationID(const WCHAR* name);

class LNotification : public virtual LRefCountedObject
{
public:
    // A notification with the id of `name` and `parameter` (may be null), taken from the
    // recycling pool when recycling is on. Null for a null or empty name.
    static RCPtr<LNotification> Create(const WCHAR* name, const RCPtr<LRefCountedObject>& parameter);
    // Switching off empties the pool.
    static void EnableRecycling(bool on);
    // A copy of the table of interned names, in the order they were interned; the copies
    // share the interned buffers.
    static StringArrayT GetIDNames();

    NotificationID GetID() const { return mID; }
    // The id's name; empty when the id is not an interned one.
    StringW GetName() const;
    const RCPtr<LRefCountedObject>& GetParameter() const { return mParameter; }
    // Held by a queue: set by the queue that takes it, cleared when it has been delivered.
    bool IsPosted() const { return mPosted.load(); }
    // Sets the mark; false when it was set already (the notification is in a queue).
    bool MarkPosted() { return !mPosted.exchange(true); }
    void ClearPosted() { mPosted.store(false); }

    // "Notification " and the name, then the parameter's text when there is one.
    StringW ToString() const override;
    // The last release goes back to the pool when recycling is on, with its parameter let go.
    LONG Release() override;

private:
    LNotification(NotificationID id, const RCPtr<LRefCountedObject>& parameter) : mID(id), mParameter(parameter) {}

    NotificationID mID;
    RCPtr<LRefCountedObject> mParameter;
    std::atomic<bool> mPosted{false};
    bool mRecycling = false; // the last release's thread only
};
}
