// Fuzzing the property and event requests programs send to the driver's filters: the driver
// runs in the fuzzer's process on a host of its own (the device host's device tree, a
// simulated pedal plugged, the clock stepped), and each input is one request on a handle of
// its own to one of the device's interfaces (control, wave and MIDI filters), submitted as a
// program's DeviceIoControl reaches the driver. The input:
//   byte 0     the interface, by its place among those that arrived
//   byte 1     bits 0-1 the request (property, enable event, disable event); bit 7: the set
//              and item are the filter's own, picked by bytes 2 and 3 (else the input's);
//              bit 6: the event data names a real event of this process
//   bytes 4-5  the output's length (little-endian, below 8 KiB)
//   byte 6     the input's length
//   the rest   the input, then the output's first bytes
// Every request completes once; closing the handle afterwards must give back everything a
// refused request took.
#include "tests/Platform/Ks/KsRequestSupport.h"
#include "tests/support/Ks/FuzzedPedalHost.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const ULONG kCodes[] = {IOCTL_KS_PROPERTY, IOCTL_KS_ENABLE_EVENT, IOCTL_KS_DISABLE_EVENT, IOCTL_KS_PROPERTY};

// Puts one of the filter's own sets and items into the request's identifier.
void NameOwnItem(PKSFILTER filter, ULONG code, uint8_t set, uint8_t item, std::vector<uint8_t>& input)
{
    const KSAUTOMATION_TABLE* table = filter->Descriptor->AutomationTable;
    if (!table)
        return;
    KSIDENTIFIER identifier{};
    if (input.size() < sizeof identifier)
        input.resize(sizeof identifier);
    std::memcpy(&identifier, input.data(), sizeof identifier);
    if (code == IOCTL_KS_PROPERTY && table->PropertySetsCount)
    {
        const KSPROPERTY_SET& chosen = table->PropertySets[set % table->PropertySetsCount];
        identifier.Set = *chosen.Set;
        if (chosen.PropertiesCount)
            identifier.Id = chosen.PropertyItem[item % chosen.PropertiesCount].PropertyId;
    }
    else if (code != IOCTL_KS_PROPERTY && table->EventSetsCount)
    {
        const KSEVENT_SET& chosen = table->EventSets[set % table->EventSetsCount];
        identifier.Set = *chosen.Set;
        if (chosen.EventsCount)
            identifier.Id = chosen.EventItem[item % chosen.EventsCount].EventId;
    }
    std::memcpy(input.data(), &identifier, sizeof identifier);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TestSupport::FuzzedPedalHost host("FZ1");
    if (size < 7)
        return 0;
    const std::string& path = host.Interfaces[data[0] % host.Interfaces.size()];
    ULONG code = kCodes[data[1] & 3];
    size_t outputLength = (data[4] | size_t(data[5]) << 8) % 8192;
    size_t inputLength = std::min<size_t>(data[6], size - 7);
    std::vector<uint8_t> input(data + 7, data + 7 + inputLength);
    std::vector<uint8_t> output(data + 7 + inputLength,
                                data + 7 + inputLength + std::min(outputLength, size - 7 - inputLength));
    output.resize(outputLength);

    LONG64 poolBefore = KernelPoolOutstandingTotal();
    KsUserFile* file = nullptr;
    if (!NT_SUCCESS(KsOpenInterface(path, &file)))
        __builtin_trap();
    if (data[1] & 0x80)
        NameOwnItem(KsUserFileFilter(file), code, data[2], data[3], input);
    if ((data[1] & 0x40) && code == IOCTL_KS_ENABLE_EVENT && output.size() >= sizeof(KSEVENTDATA))
    {
        KSEVENTDATA eventData{};
        eventData.NotificationType = KSEVENTF_EVENT_HANDLE;
        eventData.EventHandle.Event = host.Event;
        std::memcpy(output.data(), &eventData, sizeof eventData);
    }
    auto answer = KsTest::Submit(file, code, input.data(), static_cast<ULONG>(input.size()), output.data(),
                                 static_cast<ULONG>(output.size()));
    KsCloseUserFile(file);
    KernelRunUntilIdle();
    std::lock_guard<std::mutex> guard(answer->Lock);
    if (answer->Completions != 1 || (answer->Information > outputLength && answer->Status != STATUS_BUFFER_OVERFLOW))
        __builtin_trap(); // every request completes once, its answer within the caller's buffer
    // A request that was refused leaves nothing behind once its handle is closed (one that was
    // carried out may have changed what the device holds: an engine switched off frees its
    // buffers).
    if (!NT_SUCCESS(answer->Status) && KernelPoolOutstandingTotal() != poolBefore)
        __builtin_trap();
    return 0;
}
