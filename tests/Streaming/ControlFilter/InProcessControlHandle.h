#pragma once
// A handle on the control filter of a device in this process, with the requests a program
// makes through one (this process plays the program too): for tests that drive the driver
// in process on the stepped clock and look at it as the device control server does.
#include "Platform/Ks/KsHost.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/Platform/Ks/KsRequestSupport.h"

#include <cstring>

// The device's control filter factory, null when it has none.
inline PKSFILTERFACTORY ControlFilterFactory(PKSDEVICE device)
{
    for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(device); factory;
         factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
        if (factory->FilterDescriptor == &ControlFilterDescriptor)
            return factory;
    return nullptr;
}

class InProcessControlHandle
{
public:
    explicit InProcessControlHandle(PKSFILTERFACTORY factory)
    {
        mStatus = factory ? KsOpenUserFile(factory, &mFile) : STATUS_NOT_FOUND;
    }
    ~InProcessControlHandle() { Close(); }
    InProcessControlHandle(const InProcessControlHandle&) = delete;
    InProcessControlHandle& operator=(const InProcessControlHandle&) = delete;

    NTSTATUS OpenStatus() const { return mStatus; }
    KsUserFile* File() const { return mFile; }
    void Close()
    {
        if (mFile)
            KsCloseUserFile(mFile);
        mFile = nullptr;
    }

    NTSTATUS Set(const GUID& set, ULONG id, const void* data, ULONG size)
    {
        std::vector<BYTE> copy(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
        return KsTest::Property(mFile, id, KSPROPERTY_TYPE_SET, copy.data(), size, &set)->Status;
    }
    template <class T>
    NTSTATUS Set(const GUID& set, ULONG id, const T& value)
    {
        return Set(set, id, &value, sizeof value);
    }
    // GET into *value (left as it was unless the request succeeded).
    template <class T>
    NTSTATUS Get(const GUID& set, ULONG id, T* value)
    {
        KSPROPERTY property = {set, id, KSPROPERTY_TYPE_GET};
        return Answer(KsTest::Submit(mFile, IOCTL_KS_PROPERTY, &property, sizeof property, value, sizeof *value),
                      value);
    }
    template <class T>
    NTSTATUS GetIndexed(const GUID& set, ULONG id, ULONG index, T* value)
    {
        IndexedProperty property = {{set, id, KSPROPERTY_TYPE_GET}, index, 0};
        return Answer(KsTest::Submit(mFile, IOCTL_KS_PROPERTY, &property, sizeof property, value, sizeof *value),
                      value);
    }
    ULONG GetU32(const GUID& set, ULONG id)
    {
        ULONG value = 0xDEADBEEF;
        Get(set, id, &value);
        return value;
    }

private:
    template <class T>
    static NTSTATUS Answer(const std::shared_ptr<KsTest::Answer>& answer, T* value)
    {
        if (answer->Status == STATUS_SUCCESS && answer->Output.size() >= sizeof *value)
            std::memcpy(value, answer->Output.data(), sizeof *value);
        return answer->Status;
    }

    KsUserFile* mFile = nullptr;
    NTSTATUS mStatus;
};
