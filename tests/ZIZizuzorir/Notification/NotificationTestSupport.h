#pragma once
// Receivers that record what reaches them, for the notification tests.
#include "ZIZizuzorir/Notification/NotificationClient.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace NotificationTest
{
using VX::RCPtr;

// What reached the receivers of one test, in order: "<receiver>:<notification name>".
class DeliveryLog
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mEntries.push_back(entry);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return std::exchange(mEntries, {});
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEntries;
};

inline std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

// A client that logs every notification it receives and then runs its optional action.
class Recorder : public VX::LNotificationClient
{
public:
    Recorder(DeliveryLog& log, std::string name) : mLog(log), mName(std::move(name)) {}

    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                             const RCPtr<VX::LNotification>& notification) override
    {
        mLog.Add(mName + ":" + Narrow(notification->GetName()));
        if (onReceive)
            onReceive(sender, notification);
    }

    std::function<void(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&)> onReceive;

private:
    DeliveryLog& mLog;
    const std::string mName;
};

inline RCPtr<Recorder> MakeRecorder(DeliveryLog& log, const std::string& name)
{
    return RCPtr<Recorder>(new Recorder(log, name));
}

inline RCPtr<VX::LNotification> Make(const char16_t* name, const RCPtr<VX::LRefCountedObject>& parameter = nullptr)
{
    return VX::LNotification::Create(name, parameter);
}
}
