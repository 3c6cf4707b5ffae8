/*
 * Packs parameters into nested variant lists and unpacks them again. The writers build an array of
 * items, each wrapped by MakeItem, and hand it to SetArray in a single call once it is complete.
 * Reading goes through ParamListReader::NextFields, which checks an item's shape and yields views
 * into the list; the typed Next methods then copy the fields out. GetAt starts a fresh reader on
 * each call, so a loop over GetAt walks the list again from its start for each item, where one
 * reader passes it once.
 */
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <algorithm>
#include <vector>

namespace VX
{
namespace
{
// An id field: the value's int32 conversion. A list converts to 0 and is not copied.
int32_t Int32Of(const VariantView& field)
{
    if (field.type == VariantType::List)
        return 0;
    Variant value;
    field.CopyTo(value);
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
    // ParamValuesReader::Next reads the fields back by these positions, so the order must change
    // in both places or not at all.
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
    ParamDescriptorsReader items(*this);
    // The number of items skipped needs no check: past the end, Next finds no item and gives -4.
    items.Skip(item);
    return items.Next(id, index);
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
    ParamRangesReader reader(ranges);
    ParamRange range;
    for (int32_t result; (result = reader.Next(range)) != kParamListNoItem;)
    {
        // A malformed range is passed over and the ranges after it still count; only
        // kParamListNoItem ends the walk.
        if (result != S_OK)
            continue;
        // Ids stop at the end of the id space rather than wrap.
        int64_t end = std::min<int64_t>(int64_t{range.first} + range.second, int64_t{INT32_MAX} + 1);
        // The 64-bit counter can reach one past INT32_MAX. First id 2147483646 with count 5 sums
        // to 2147483651, is cut to 2147483648, and yields ids 2147483646 and 2147483647. A zero or
        // negative count yields no items.
        for (int64_t id = range.first; id < end; ++id)
        {
            // The second field keeps its default value as the empty index.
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
    ParamValuesReader items(*this);
    items.Skip(item);
    return items.Next(value, id, index);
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
    ParamValuesReader items(*this);
    int32_t id;
    Variant index;
    for (int32_t result; (result = items.Next(value, id, index)) != kParamListNoItem;)
    {
        // A malformed item ends the search, even when a match lies behind it.
        if (result < 0)
        {
            value.Clear();
            return result;
        }
        // Next has already put the item's value into the output, so a match needs no further copy.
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
    ParamRangesReader items(*this);
    items.Skip(item);
    return items.Next(range);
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

int32_t ParamListReader::NextFields(uint32_t count, VariantView* fields)
{
    VariantView item;
    if (!mItems.Next(item))
        return kParamListNoItem;
    // The cursor has already moved past this item, so a caller can go on with the next one after
    // -7.
    if (item.type != VariantType::List)
        return kParamListBadItem;
    VariantListCursor itemFields(item);
    uint32_t found = 0;
    VariantView field;
    // Reads up to one field more than wanted, to tell a longer item from an exact one. With count
    // 2 and four fields the loop ends at found 3, which gives -7; the extra field is not stored,
    // as the caller's array has only `count` slots.
    while (found <= count && itemFields.Next(field))
    {
        if (found < count)
            fields[found] = field;
        ++found;
    }
    return found == count ? S_OK : kParamListBadItem;
}

int32_t ParamValuesReader::Next(Variant& value, int32_t& id, Variant& index)
{
    // The outputs are reset first, so a failed call leaves nothing of the previous item in
    // variables reused by a loop.
    value.Clear();
    id = -1;
    index.Clear();
    VariantView fields[3];
    int32_t result = NextFields(3, fields);
    if (result != S_OK)
        return result;
    fields[0].CopyTo(value);
    id = Int32Of(fields[1]);
    fields[2].CopyTo(index);
    return S_OK;
}

int32_t ParamDescriptorsReader::Next(int32_t& id, Variant& index)
{
    id = -1;
    index.Clear();
    VariantView fields[2];
    int32_t result = NextFields(2, fields);
    if (result != S_OK)
        return result;
    id = Int32Of(fields[0]);
    fields[1].CopyTo(index);
    return S_OK;
}

int32_t ParamRangesReader::Next(ParamRange& range)
{
    VariantView fields[2];
    int32_t result = NextFields(2, fields);
    // After -7 the range still holds what the caller had in it, so the result must be tested
    // before the range is used, as SetFromRanges does.
    if (result == kParamListNoItem)
        range = {-1, 0};
    if (result != S_OK)
        return result;
    range.first = Int32Of(fields[0]);
    range.second = Int32Of(fields[1]);
    return S_OK;
}
}
