#include "Tesshub/ServerApp/RequestIndexes.h"

#include "Tesslink/Common/PipeProtocol.h"

#include <vector>

namespace
{
bool IndexWithinBounds(const VX::VariantView& index)
{
    if (index.size > kMaxIndexBytes)
        return false;
    // The lists still open around the item being read: never more than the bound allows.
    std::vector<VX::VariantListCursor> open;
    if (index.type == VX::VariantType::List)
        open.emplace_back(index);
    while (!open.empty())
    {
        if (open.size() > kMaxIndexNesting)
            return false;
        VX::VariantView item;
        if (!open.back().Next(item))
            open.pop_back();
        else if (item.type == VX::VariantType::List)
            open.emplace_back(item);
    }
    return true;
}

// The index of every item of a parameter list whose items have `fields` fields, the index at
// `indexField`; items of another shape carry none.
bool EveryIndexWithinBounds(const VX::VariantView& list, uint32_t fields, uint32_t indexField)
{
    VX::ParamListReader items(list);
    VX::VariantView item[3];
    for (int32_t result; (result = items.NextFields(fields, item)) != VX::kParamListNoItem;)
        if (result == S_OK && !IndexWithinBounds(item[indexField]))
            return false;
    return true;
}
}

bool IndexesWithinBounds(uint32_t kind, int32_t code, const VX::VariantView& record)
{
    switch (kind)
    {
    case PipeMessageSet:
    {
        if (code != ValuesCommand)
            return true; // read, then ignored
        // [value, id, index] items
        return EveryIndexWithinBounds(record, 3, 2);
    }
    case PipeMessageRequest:
    case PipeMessageGet:
    {
        if (code == RangesCommand)
            return true;
        if (code != DescriptorsCommand)
            return IndexWithinBounds(record);
        // [id, index] items
        return EveryIndexWithinBounds(record, 2, 1);
    }
    default:
        return true;
    }
}
