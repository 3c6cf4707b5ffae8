/*
 * Converts parameter values between the module's form and the device's, in both directions. Each
 * direction first finds a row of the device parameter table, by tree offset or by device
 * parameter, and the row's encoding then chooses the layout. The result is built in a local value
 * and handed out once the whole conversion has succeeded, so a caller's outputs stay as they were
 * on failure. Nothing is kept between calls.
 */
#include "Tesshub/Middleware/CommonMiddleware/Src/ParamTranslation.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using VX::Variant;

namespace
{
constexpr uint32_t kMaxTextBytes = 64;

// Copies the 4 bytes out, since a device block promises no alignment for a u32. The caller has to
// check first that they are there.
uint32_t ReadU32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

double ReadDouble(const uint8_t* bytes)
{
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A rate the device's u32 of hertz holds exactly.
bool IsWholeHertz(double rate)
{
    // NaN fails the first comparison, and 4294967296.0 (2^32) is the first value past a u32;
    // 44100.0 passes, 44100.5 does not.
    return rate >= 0.0 && rate < 4294967296.0 && rate == std::floor(rate);
}

// Toward zero, held to the int32 range (NaN reads as 0).
int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // Both limits are tested before the cast, because casting a double outside the int32 range is
    // undefined: 3e9 gives 2147483647, and -2.9 gives -2.
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

Variant Int32(int32_t value)
{
    Variant item;
    item.SetInt32(value);
    return item;
}

void SetList(Variant& list, const std::vector<Variant>& items)
{
    list.SetArray(items.empty() ? nullptr : items.data(), static_cast<uint32_t>(items.size()));
}

// Hands each item of a list value to `use`, reading the list once; false when it is no list.
template <class Use>
bool ForEachItem(const Variant& list, Use use)
{
    if (list.GetType() != VX::VariantType::List)
        return false;
    VX::VariantListCursor items(list);
    for (Variant item; items.Next(item);)
        use(item);
    return true;
}

// Each item becomes one u32, so a list of 3 gives 12 bytes. The length is checked after the walk,
// before deviceValue is touched.
HRESULT ListToU32s(const Variant& list, size_t count, Variant& deviceValue)
{
    std::vector<uint32_t> words;
    if (!ForEachItem(list, [&](const Variant& item) { words.push_back(static_cast<uint32_t>(item.GetInt32())); }) ||
        words.size() != count)
        return E_FAIL;
    deviceValue.SetBytes(words.data(), static_cast<uint32_t>(words.size() * sizeof(uint32_t)));
    return S_OK;
}

HRESULT RateListToDoubles(const Variant& list, Variant& deviceValue)
{
    std::vector<double> rates;
    rates.reserve(VX::VariantListCursor(list).Skip(UINT32_MAX));
    if (!ForEachItem(list, [&](const Variant& item) { rates.push_back(item.GetDouble()); }) || rates.size() < 3)
        return E_FAIL;
    // Every item goes out as an 8-byte double, whatever its type in the list, so the shortest list
    // accepted gives 24 bytes.
    deviceValue.SetBytes(rates.data(), static_cast<uint32_t>(rates.size() * sizeof(double)));
    return S_OK;
}

HRESULT ClockSourcesToInstances(const Variant& list, Variant& deviceValue)
{
    std::vector<DeviceValue::ClockSourceInstance> instances;
    // Returning from the lambda leaves just one entry, so a malformed one is remembered here and
    // the whole list is refused after the walk.
    bool wellFormed = true;
    bool isList = ForEachItem(list, [&](const Variant& entry) {
        std::vector<uint32_t> fields;
        if (!ForEachItem(entry,
                         [&](const Variant& field) { fields.push_back(static_cast<uint32_t>(field.GetInt32())); }) ||
            fields.size() != 2)
        {
            wellFormed = false;
            return;
        }
        // The braces zero the reserved bytes, which would otherwise go to the device with
        // indeterminate contents.
        DeviceValue::ClockSourceInstance instance{};
        instance.index = fields[0];
        instance.type = fields[1];
        instances.push_back(instance);
    });
    if (!isList || !wellFormed)
        return E_FAIL;
    deviceValue.SetBytes(instances.data(), static_cast<uint32_t>(instances.size() * sizeof(instances[0])));
    return S_OK;
}

// Up to the first zero, at most 63 characters.
void ReadText(const uint8_t* bytes, uint32_t size, Variant& text)
{
    char chars[kMaxTextBytes];
    uint32_t length = 0;
    // The length is tested before the byte is read, and stopping at 63 leaves room for the closing
    // zero: 64 bytes without a zero lose the last one.
    while (length < size && length < kMaxTextBytes - 1 && bytes[length] != 0)
    {
        chars[length] = static_cast<char>(bytes[length]);
        ++length;
    }
    chars[length] = 0;
    text.SetString(chars);
}
}

int32_t DeviceParamForModuleOffset(int32_t treeOffset)
{
    const DeviceParamRow* row = FindDeviceParamOfTreeOffset(treeOffset);
    return row ? row->deviceParam : 0;
}

HRESULT TranslateModuleParamValueToDeviceParamValue(int32_t treeOffset, const Variant& moduleValue,
                                                    VX::ParamDescriptor& device, Variant& deviceValue)
{
    const DeviceParamRow* row = FindDeviceParamOfTreeOffset(treeOffset);
    if (!row)
        return E_FAIL;
    HRESULT result = S_OK;
    Variant value;
    switch (row->encoding)
    {
    case DeviceValueEncoding::DeviceVersionText:
    case DeviceValueEncoding::FirmwareVersionText:
    case DeviceValueEncoding::Flag:
        value = moduleValue;
        break;
    case DeviceValueEncoding::Word:
    case DeviceValueEncoding::ClockSourceIndex:
    {
        // What the device is to take is an int32 of 0 or more and nothing else: another type
        // would be read as some number (a text as its length, a 64-bit number cut short) that
        // nobody chose. (What is sent of a property the device only reports, it refuses.)
        if (row->settable && (moduleValue.GetType() != VX::VariantType::Int32 || moduleValue.GetInt32() < 0))
            return E_FAIL;
        // A negative number gets here only where the row is not settable; the cast keeps its bits,
        // so -1 goes out as 0xFFFFFFFF.
        uint32_t word = static_cast<uint32_t>(moduleValue.GetInt32());
        value.SetBytes(&word, sizeof word);
        break;
    }
    case DeviceValueEncoding::Rate:
    {
        // A double the device's whole hertz hold exactly: 48000.7 is not a rate it runs at.
        double rate = moduleValue.GetDouble();
        if (moduleValue.GetType() != VX::VariantType::Double || !IsWholeHertz(rate))
            return E_FAIL;
        value.SetBytes(&rate, sizeof rate);
        break;
    }
    case DeviceValueEncoding::BufferSizeLimits:
        result = ListToU32s(moduleValue, 3, value);
        break;
    case DeviceValueEncoding::RateList:
        result = RateListToDoubles(moduleValue, value);
        break;
    case DeviceValueEncoding::ClockSourceList:
        result = ClockSourcesToInstances(moduleValue, value);
        break;
    default:
        result = E_FAIL;
        break;
    }
    if (result != S_OK)
        return result;
    // Only a successful conversion gets here. The index is cleared so that a descriptor used
    // before carries no old index into the device call.
    device.id = row->deviceParam;
    device.index.Clear();
    deviceValue = value;
    return S_OK;
}

// The offset handed back counts within the whole tree, not within one module: ModuleDeviceLink
// subtracts its module's first offset and so notices a value that belongs to another module.
bool TranslateDeviceParamValueToModuleParamValue(int32_t deviceParam, const Variant& deviceValue, int32_t& treeOffset,
                                                 Variant& moduleValue)
{
    const DeviceParamRow* row = FindDeviceParam(deviceParam);
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(deviceValue.GetData(size));
    if (!row || row->treeOffset < 0 || deviceValue.IsEmpty() || (!bytes && size > 0))
        return false;

    Variant value;
    switch (row->encoding)
    {
    case DeviceValueEncoding::DeviceVersionText:
    case DeviceValueEncoding::FirmwareVersionText:
        if (size > kMaxTextBytes)
            return false;
        ReadText(bytes, size, value);
        break;
    case DeviceValueEncoding::Word:
    case DeviceValueEncoding::ClockSourceIndex:
        // A longer block passes and its first 4 bytes count, unlike a flag, whose size has to
        // match exactly.
        if (size < 4)
            return false;
        value.SetInt32(static_cast<int32_t>(ReadU32(bytes)));
        break;
    case DeviceValueEncoding::Flag:
        if (size != 4)
            return false;
        value.SetInt32(static_cast<int32_t>(ReadU32(bytes)));
        break;
    case DeviceValueEncoding::BufferSizeLimits:
    {
        // Three u32s fill 12 bytes; anything after them is ignored.
        if (size < 12)
            return false;
        std::vector<Variant> items{Int32(static_cast<int32_t>(ReadU32(bytes))),
                                   Int32(static_cast<int32_t>(ReadU32(bytes + 4))),
                                   Int32(static_cast<int32_t>(ReadU32(bytes + 8)))};
        SetList(value, items);
        break;
    }
    case DeviceValueEncoding::Rate:
        if (size < 8)
            return false;
        value.SetDouble(ReadDouble(bytes));
        break;
    case DeviceValueEncoding::RateList:
    {
        // Bytes that do not fill a double are dropped: 30 bytes count as 3 doubles, 23 as 2 and
        // are refused.
        uint32_t count = size / 8;
        if (count < 3)
            return false;
        // The first two doubles become int32 items and the rest stay doubles: 0.0, 1.0, 44100.0,
        // 48000.0 gives [0, 1, 44100.0, 48000.0].
        std::vector<Variant> items{Int32(TruncateToInt32(ReadDouble(bytes))),
                                   Int32(TruncateToInt32(ReadDouble(bytes + 8)))};
        for (uint32_t i = 2; i < count; ++i)
        {
            items.emplace_back();
            items.back().SetDouble(ReadDouble(bytes + 8 * i));
        }
        SetList(value, items);
        break;
    }
    case DeviceValueEncoding::ClockSourceList:
    {
        std::vector<Variant> entries;
        // One entry for each whole 16-byte instance: 40 bytes give two entries, and the last 8 are
        // ignored.
        for (uint32_t i = 0; i < size / sizeof(DeviceValue::ClockSourceInstance); ++i)
        {
            DeviceValue::ClockSourceInstance instance;
            std::memcpy(&instance, bytes + i * sizeof instance, sizeof instance);
            std::vector<Variant> fields{Int32(static_cast<int32_t>(instance.index)),
                                        Int32(static_cast<int32_t>(instance.type))};
            entries.emplace_back();
            SetList(entries.back(), fields);
        }
        SetList(value, entries);
        break;
    }
    default:
        return false;
    }
    treeOffset = row->treeOffset;
    moduleValue = value;
    return true;
}
