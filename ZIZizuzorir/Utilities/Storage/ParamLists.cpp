#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <algorithm>
#include <vector>

namespace VX
{
namespace
{
// Reads item `item` of `list` as a list of exactly `fields` records into `record`.
int32_t ReadItem(const Variant& list, uint32_t item, uint32_t fields, Variant& record)
{
    if (list.GetType() != VariantType::List || list.GetSize() <= 4 || item >= list.GetArraySize())
        return kParamListNoItem;
    list.GetArrayElement(item, record);
    if (record.GetType() != VariantType::List || record.GetArraySize() != fields)
        return kParamListBadItem;
    return S_OK;
}

int32_t FieldAsInt32(const Variant& record, uint32_t field)
{
    Variant value;
    record.GetArrayElement(field, value);
    return value.GetInt32();
}

Variant MakeItem(Variant* fields, uint32_t count)
{
    Variant item;
    item.SetArray(fields, count);
    return item;
}

Variant MakeValueItem(const Variant& value, int32_t id, const Variant& index)
{
    Variant fields[3];
    fields[0] = value;
    fields[1].SetInt32(id);
    fields[2] = index;
    return MakeItem(fields, 3);
}
}

ParamDescriptors::ParamDescriptors()
{
    SetArray(static_cast<const Variant*>(nullptr), 0);
}

int32_t ParamDescriptors::GetAt(uint32_t item, int32_t& id, Variant& index) const
{
    id = -1;
    index.Clear();
    Variant record;
    int32_t result = ReadItem(*this, item, 2, record);
    if (result != S_OK)
        return result;
    id = FieldAsInt32(record, 0);
    record.GetArrayElement(1, index);
    return S_OK;
}

void ParamDescriptors::SetParamDescriptor(const ParamDescriptor& descriptor)
{
    Variant fields[2];
    fields[0].SetInt32(descriptor.id);
    fields[1] = descriptor.index;
    Variant item = MakeItem(fields, 2);
    SetArray(&item, 1);
}

int32_t ParamDescriptors::SetFromRanges(const ParamRanges& ranges)
{
    std::vector<Variant> items;
    for (uint32_t r = 0, count = ranges.GetArraySize(); r < count; ++r)
    {
        ParamRange range;
        if (ranges.GetAt(r, range) != S_OK)
            continue;
        // Ids stop at the end of the id space rather than wrap.
        int64_t end = std::min<int64_t>(int64_t{range.first} + range.second, int64_t{INT32_MAX} + 1);
        for (int64_t id = range.first; id < end; ++id)
        {
            Variant fields[2];
            fields[0].SetInt32(static_cast<int32_t>(id));
            items.push_back(MakeItem(fields, 2));
        }
    }
    SetArray(items.data(), static_cast<uint32_t>(items.size()));
    return S_OK;
}

ParamValues::ParamValues()
{
    SetArray(static_cast<const Variant*>(nullptr), 0);
}

int32_t ParamValues::GetAt(uint32_t item, Variant& value, int32_t& id, Variant& index) const
{
    value.Clear();
    id = -1;
    index.Clear();
    Variant record;
    int32_t result = ReadItem(*this, item, 3, record);
    if (result != S_OK)
        return result;
    record.GetArrayElement(0, value);
    id = FieldAsInt32(record, 1);
    record.GetArrayElement(2, index);
    return S_OK;
}

int32_t ParamValues::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    Variant item = MakeValueItem(value, descriptor.id, descriptor.index);
    SetArray(&item, 1);
    return S_OK;
}

int32_t ParamValues::SetFromArray(const ParamValue* values, uint32_t count)
{
    if (!values || count == 0)
        return kParamListNoItem;
    std::vector<Variant> items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        items.push_back(MakeValueItem(values[i].value, values[i].id, values[i].index));
    SetArray(items.data(), count);
    return S_OK;
}

int32_t ParamValues::FindValue(const ParamDescriptor& descriptor, Variant& value) const
{
    for (uint32_t item = 0, count = GetArraySize(); item < count; ++item)
    {
        int32_t id;
        Variant index;
        int32_t result = GetAt(item, value, id, index);
        if (result < 0)
        {
            value.Clear();
            return result;
        }
        if (id == descriptor.id && index == descriptor.index)
            return S_OK;
    }
    value.Clear();
    return S_FALSE;
}

ParamRanges::ParamRanges()
{
    SetArray(static_cast<const Variant*>(nullptr), 0);
}

int32_t ParamRanges::GetAt(uint32_t item, ParamRange& range) const
{
    Variant record;
    int32_t result = ReadItem(*this, item, 2, record);
    if (result == kParamListNoItem)
        range = {-1, 0};
    if (result != S_OK)
        return result;
    range.first = FieldAsInt32(record, 0);
    range.second = FieldAsInt32(record, 1);
    return S_OK;
}

int32_t ParamRanges::SetRanges(const ParamRange* ranges, uint32_t count)
{
    if (!ranges || count == 0)
        return kParamListNoItem;
    std::vector<Variant> items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Variant fields[2];
        fields[0].SetInt32(ranges[i].first);
        fields[1].SetInt32(ranges[i].second);
        items.push_back(MakeItem(fields, 2));
    }
    SetArray(items.data(), count);
    return S_OK;
}
}
