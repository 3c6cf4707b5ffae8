/*
 * Reads and edits single items in a packed parameter list, each item keyed by id and index. An
 * edit unpacks the whole list into a vector, changes it there and packs it again, so its cost
 * grows with the list. Items are kept in key order with one item per key, and the searches depend
 * on that order.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValuesItems.h"

#include <vector>

using VX::ParamValue;
using VX::ParamValues;
using VX::Variant;

namespace
{
bool Before(const ParamValue& item, int32_t id, const Variant& index)
{
    // Ids compare as unsigned, so negative ids sort after the others: -1 counts as 4294967295.
    if (item.id != id)
        return static_cast<uint32_t>(item.id) < static_cast<uint32_t>(id);
    return item.index < index;
}

// All items of a list that is empty or well formed, in one walk: 0, else the reader's result.
int32_t ReadItems(const ParamValues& list, std::vector<ParamValue>& items)
{
    items.clear();
    if (list.IsEmpty() || list.GetSize() == 0)
        return S_OK;
    VX::ParamValuesReader reader(list);
    ParamValue item;
    for (int32_t result; (result = reader.Next(item.value, item.id, item.index)) != VX::kParamListNoItem;)
    {
        // The vector may already hold earlier items at this point; callers return the result
        // without using them.
        if (result != S_OK)
            return result;
        items.push_back(item);
    }
    return S_OK;
}

void WriteItems(ParamValues& list, const std::vector<ParamValue>& items)
{
    // The last item's removal leaves a zero-length array, which ReadItems accepts as an empty
    // list.
    if (items.empty())
        list.SetArray(static_cast<const Variant*>(nullptr), 0);
    else
        list.SetFromArray(items.data(), static_cast<uint32_t>(items.size()));
}

// The first item not before (id, index).
size_t LowerBound(const std::vector<ParamValue>& items, int32_t id, const Variant& index)
{
    // The walk stops at the first item not before the key. With indexes 1 and 3 stored under one
    // id, index 2 gives position 1.
    size_t position = 0;
    while (position < items.size() && Before(items[position], id, index))
        ++position;
    return position;
}

bool IsItem(const std::vector<ParamValue>& items, size_t position, int32_t id, const Variant& index)
{
    // The position equals the item count when the key sorts after everything, so the bounds test
    // must come first.
    return position < items.size() && items[position].id == id && items[position].index == index;
}

// Reads the list's items and finds the one of (id, index) at `position`: 0, 1 when the list
// holds none, else ReadItems' result.
int32_t FindItem(const ParamValues& list, int32_t id, const Variant& index, std::vector<ParamValue>& items,
                 size_t& position)
{
    if (int32_t result = ReadItems(list, items); result != S_OK)
        return result;
    position = LowerBound(items, id, index);
    return IsItem(items, position, id, index) ? S_OK : S_FALSE;
}
}

int32_t ParamValuesSetItem(ParamValues& list, int32_t id, const Variant& index, const Variant& value)
{
    std::vector<ParamValue> items;
    if (int32_t result = ReadItems(list, items); result != S_OK)
        return result;
    size_t position = LowerBound(items, id, index);
    if (IsItem(items, position, id, index))
    {
        // S_FALSE tells the caller that nothing changed, and LParamCache then skips its save.
        if (items[position].value == value)
            return S_FALSE;
        items[position].value = value;
    }
    else
    {
        ParamValue item;
        item.id = id;
        item.index = index;
        item.value = value;
        // Inserting at the lower bound keeps the order.
        items.insert(items.begin() + static_cast<ptrdiff_t>(position), item);
    }
    WriteItems(list, items);
    return S_OK;
}

int32_t ParamValuesRemoveItem(ParamValues& list, int32_t id, const Variant& index)
{
    std::vector<ParamValue> items;
    size_t position;
    if (int32_t result = FindItem(list, id, index, items, position); result != S_OK)
        return result;
    items.erase(items.begin() + static_cast<ptrdiff_t>(position));
    WriteItems(list, items);
    return S_OK;
}

int32_t ParamValuesGetItem(const ParamValues& list, int32_t id, const Variant& index, Variant& value)
{
    // Clearing first means a missing item or unreadable list leaves no stale value.
    value.Clear();
    std::vector<ParamValue> items;
    size_t position;
    if (int32_t result = FindItem(list, id, index, items, position); result != S_OK)
        return result;
    value = items[position].value;
    return S_OK;
}

bool IsParamValuesList(const Variant& value)
{
    if (value.IsEmpty())
        return true;
    if (value.GetType() != VX::VariantType::List)
        return false;
    VX::ParamListReader items(value);
    VX::VariantView fields[3];
    // Other data can be a list too, so each entry must yield three fields with an Int32 in the
    // middle.
    for (int32_t result; (result = items.NextFields(3, fields)) != VX::kParamListNoItem;)
        if (result != S_OK || fields[1].type != VX::VariantType::Int32)
            return false;
    return true;
}
