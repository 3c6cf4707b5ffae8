#pragma once
// A class's table of notification handlers: {sender, notification id} -> a member function of
// the owning object and one extra value handed to it. The owner (a notification client) offers
// every notification it receives to the table first; an entry without a sender serves an id
// from any sender. One table per owning object, used on the owner's thread.
//
// CAutoNotificationDisabler takes one entry out for the length of a scope (the owner does not
// hear that notification from that sender meanwhile) and puts it back.
#include "ZIZizuzorir/Notification/NotificationClient.h"

#include <exception>
#include <map>
#include <utility>

namespace VX
{
template <class T>
class LNotificationHandler : public virtual LRefCountedObject
{
public:
    // Non-zero when it handled the notification; 0 lets the owner's base classes see it.
    using Handler = int32_t (T::*)(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);
    struct Entry
    {
        Handler handler = nullptr;
        int32_t extra = 0;
    };

    // `owner` holds the table and outlives it.
    explicit LNotificationHandler(T* owner) : mOwner(owner) {}

    T* GetOwner() const { return mOwner; }

    // Registers the owner with `sender` for `name` (which may be an id), then adds the entry
    // unless the key is present (the first handler stays). 0; E_INVALIDARG without a sender;
    // E_FAIL when the sender refuses the registration.
    HRESULT RegisterHandler(Handler handler, int32_t extra, const RCPtr<LNotificationDistributor>& sender,
                            const WCHAR* name, int32_t flags)
    {
        if (!sender)
            return E_INVALIDARG;
        NotificationID id = mOwner->Register(sender, name, flags);
        if (!id)
            return E_FAIL;
        mEntries.emplace(Key(sender.Get(), id), Entry{handler, extra});
        return S_OK;
    }

    // An entry for `name` from any sender; no registration is made. 0, or E_FAIL when the name
    // cannot be interned.
    HRESULT RegisterGlobalHandler(Handler handler, int32_t extra, const WCHAR* name)
    {
        NotificationID id = InternNotificationID(name);
        if (!id)
            return E_FAIL;
        mEntries.emplace(Key(nullptr, id), Entry{handler, extra});
        return S_OK;
    }

    // Removes the entry of exactly this sender (null: the global one) and name; the owner's
    // registration with the sender stays. True when there was one.
    bool UnregisterHandler(const LNotificationDistributor* sender, const WCHAR* name)
    {
        NotificationID id = InternNotificationID(name);
        return id && mEntries.erase(Key(sender, id)) > 0;
    }

    bool FindHandler(const LNotificationDistributor* sender, NotificationID id, Entry& entry) const
    {
        auto found = mEntries.find(Key(sender, id));
        if (found == mEntries.end())
            return false;
        entry = found->second;
        return true;
    }

    // Calls the handler of {sender, id}, else the global one of the id: true when one handled
    // the notification.
    bool HandleNotification(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification)
    {
        if (!notification)
            return false;
        Entry entry;
        if (!FindHandler(sender.Get(), notification->GetID(), entry) &&
            !FindHandler(nullptr, notification->GetID(), entry))
            return false;
        return entry.handler && (mOwner->*entry.handler)(sender, notification, entry.extra) != 0;
    }

private:
    using Key = std::pair<const LNotificationDistributor*, NotificationID>;

    T* const mOwner;
    std::map<Key, Entry> mEntries; // by sender, then id
};

template <class T>
class CAutoNotificationDisabler
{
public:
    // Takes the entry {sender, name} out of the table and withdraws the owner's registration
    // with the sender. Raises "Failed Result" when there is no such entry or the registration
    // cannot be withdrawn.
    CAutoNotificationDisabler(const RCPtr<LNotificationHandler<T>>& handler,
                              const RCPtr<LNotificationDistributor>& sender, const WCHAR* name)
        : mHandler(handler), mSender(sender), mID(InternNotificationID(name)), mExceptions(std::uncaught_exceptions())
    {
        T* owner = mHandler ? mHandler->GetOwner() : nullptr;
        if (!owner || !mSender || !mHandler->FindHandler(mSender.Get(), mID, mEntry))
            Detail::RaiseFailedResult(E_FAIL, VX_RAISING_SITE);
        if (mSender->GetClientFlags(RCPtr<LNotificationReceiver>(owner), mID, mFlags) != S_OK)
            Detail::RaiseFailedResult(E_FAIL, VX_RAISING_SITE);
        HRESULT result = owner->Unregister(mSender, mID);
        if (result != S_OK || !mHandler->UnregisterHandler(mSender.Get(), mID))
            Detail::RaiseFailedResult(result != S_OK ? result : E_FAIL, VX_RAISING_SITE);
    }

    // Registers the entry again with its flags. A failure raises "Failed Result", unless the
    // scope is being left by another exception.
    ~CAutoNotificationDisabler() noexcept(false)
    {
        HRESULT result = mHandler->RegisterHandler(mEntry.handler, mEntry.extra, mSender, mID, mFlags);
        if (result != S_OK && std::uncaught_exceptions() == mExceptions)
            Detail::RaiseFailedResult(result, VX_RAISING_SITE);
    }

    CAutoNotificationDisabler(const CAutoNotificationDisabler&) = delete;
    CAutoNotificationDisabler& operator=(const CAutoNotificationDisabler&) = delete;

private:
    const RCPtr<LNotificationHandler<T>> mHandler;
    const RCPtr<LNotificationDistributor> mSender;
    const NotificationID mID;
    const int mExceptions;
    typename LNotificationHandler<T>::Entry mEntry;
    int32_t mFlags = 0;
};
}
