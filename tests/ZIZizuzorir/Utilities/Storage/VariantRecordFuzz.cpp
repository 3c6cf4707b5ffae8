// libFuzzer entry point for the record and list readers: arbitrary bytes are read as one
// record and as the content of a list, every item and parameter-list accessor is tried, and
// a record that reads back must write the same bytes again.
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> Written(const VX::Variant& value)
{
    VX::RCPtr<VX::LIBuffer> buffer;
    int32_t length = value.Serialize(buffer, 0);
    if (length < 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetData());
    return std::vector<uint8_t>(bytes, bytes + length);
}

void Walk(const VX::Variant& list)
{
    VX::ParamValues values;
    VX::ParamDescriptors descriptors;
    VX::ParamRanges ranges;
    static_cast<VX::Variant&>(values) = list;
    static_cast<VX::Variant&>(descriptors) = list;
    static_cast<VX::Variant&>(ranges) = list;
    uint32_t count = list.GetArraySize();
    for (uint32_t i = 0; i <= count && i < 64; ++i)
    {
        VX::Variant item;
        list.GetArrayElement(i, item);
        item.GetArraySize();
        VX::Variant value;
        VX::Variant index;
        int32_t id;
        values.GetAt(i, value, id, index);
        descriptors.GetAt(i, id, index);
        VX::ParamRange range;
        ranges.GetAt(i, range);
    }
    VX::VariantEx(list).ToString();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    auto available = static_cast<uint32_t>(size);

    VX::VariantEx record;
    if (record.Deserialize(data, available) == S_OK)
    {
        std::vector<uint8_t> first = Written(record);
        VX::VariantEx again;
        if (again.Deserialize(first.data(), static_cast<uint32_t>(first.size())) != S_OK || Written(again) != first)
            __builtin_trap();
    }
    Walk(record);

    // The same bytes as the content of a list.
    std::vector<uint8_t> wrapped(12 + size);
    uint32_t header[3] = {12 + available, 1, VX::VariantType::List};
    std::memcpy(wrapped.data(), header, sizeof header);
    if (size)
        std::memcpy(wrapped.data() + 12, data, size);
    VX::Variant list;
    if (list.Deserialize(wrapped.data(), static_cast<uint32_t>(wrapped.size())) != S_OK)
        __builtin_trap();
    Walk(list);
    return 0;
}
