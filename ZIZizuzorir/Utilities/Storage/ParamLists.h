#pragma once
// The parameter lists that carry all parameter traffic between programs, each a VariantList
// whose items are themselves lists of a fixed shape:
//   ParamDescriptors  [id (int32), index]           which parameters
//   ParamValues       [value, id (int32), index]    parameters with values (value FIRST)
//   ParamRanges       [first id (int32), count (int32)]  blocks of consecutive ids
// An index is empty when the parameter has none. Integer fields are read with the variant's
// conversion to int32 (so any integer, bool or floating record is accepted) and always
// written as int32. Malformed lists give small negative results, never exceptions:
// -4 no list or no such item, -7 an item of the wrong shape.
#include "ZIZizuzorir/Utilities/Storage/Pair.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "ZIZizuzorir/Utilities/Storage/VariantView.h"

namespace VX
{
constexpr int32_t kParamListNoItem = -4;
constexpr int32_t kParamListBadItem = -7;

struct ParamDescriptor
{
    int32_t id = -1;
    Variant index;
};

struct ParamValue
{
    int32_t id = -1;
    Variant index;
    Variant value;
};

// {first id, count}
using ParamRange = Pair<int32_t, int32_t>;

class ParamRanges;

// The lists are variants and add no fields; a new one is the empty list.
class ParamDescriptors : public Variant
{
public:
    ParamDescriptors();

    // The id (-1 unless found) and index of item `item`: 0, -4 or -7.
    int32_t GetAt(uint32_t item, int32_t& id, Variant& index) const;
    // The list becomes exactly one item.
    void SetParamDescriptor(const ParamDescriptor& descriptor);
    // One item [first + k, empty index] for each id of each range, in order; 0.
    int32_t SetFromRanges(const ParamRanges& ranges);
};

class ParamValues : public Variant
{
public:
    ParamValues();

    // Value, id (-1 unless found) and index of item `item`: 0, -4 or -7.
    int32_t GetAt(uint32_t item, Variant& value, int32_t& id, Variant& index) const;
    // The list becomes exactly one item [value, id, index]; 0.
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value);
    // One item per entry, in order; 0. -4, the list unchanged, for no entries.
    int32_t SetFromArray(const ParamValue* values, uint32_t count);
    // The value of the first item with the descriptor's id and an equal index: 0; 1 when
    // there is none; a negative GetAt result for a malformed list. `value` is empty unless 0.
    int32_t FindValue(const ParamDescriptor& descriptor, Variant& value) const;
};

class ParamRanges : public Variant
{
public:
    ParamRanges();

    // 0; -4 with the range set to {-1, 0}; -7 with the range left as it was.
    int32_t GetAt(uint32_t item, ParamRange& range) const;
    // One [first, count] item per range, in order; 0. -4, the list unchanged, for no ranges.
    int32_t SetRanges(const ParamRange* ranges, uint32_t count);
};

static_assert(sizeof(ParamValues) == sizeof(Variant), "the lists add no fields");

// Walks the items of a parameter list once, in order, as GetAt reads them: a whole list in
// time linear in its size. Each Next gives 0; -7 for an item of the wrong shape (the walk
// goes on after it); -4 at the end of the list. The list must stay as it is meanwhile.
//
//     VX::ParamValuesReader items(list);
//     for (int32_t result; (result = items.Next(value, id, index)) != VX::kParamListNoItem;)
//         if (result == 0) ...
class ParamListReader
{
public:
    explicit ParamListReader(const Variant& list) : mItems(list) {}
    explicit ParamListReader(const VariantView& list) : mItems(list) {}
    // Steps over `count` items: how many there were.
    uint32_t Skip(uint32_t count) { return mItems.Skip(count); }
    // The fields of the next item, read in place, when it is a list of exactly `count`
    // records (valid while the list is).
    int32_t NextFields(uint32_t count, VariantView* fields);

private:
    VariantListCursor mItems;
};

class ParamValuesReader : public ParamListReader
{
public:
    using ParamListReader::ParamListReader;
    int32_t Next(Variant& value, int32_t& id, Variant& index);
};

class ParamDescriptorsReader : public ParamListReader
{
public:
    using ParamListReader::ParamListReader;
    int32_t Next(int32_t& id, Variant& index);
};

class ParamRangesReader : public ParamListReader
{
public:
    using ParamListReader::ParamListReader;
    int32_t Next(ParamRange& range);
};
}
