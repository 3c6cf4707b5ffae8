#pragma once
// The device interfaces present in the host, in the order they arrived: those the driver's
// devices register through kernel streaming, and those the host registers itself (the USB
// device interface the bus gives every USB device, the stand-in drivers' interfaces). Each
// change is reported to the observer in the order the table saw it. Changes come from the
// host's main thread and the driver's threads; the observer must not block or call back.
#include "Platform/Ks/KsHost.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class InterfaceTable
{
public:
    struct Entry
    {
        GUID Category;
        std::string Path;
    };

    void Arrive(const GUID& category, const std::string& path);
    void Remove(const GUID& category, const std::string& path);
    std::vector<Entry> Present() const;
    void SetObserver(std::function<void(const KsInterfaceReport&)> observer);

private:
    mutable std::mutex mLock;
    std::vector<Entry> mPresent;
    std::function<void(const KsInterfaceReport&)> mObserver;
};
