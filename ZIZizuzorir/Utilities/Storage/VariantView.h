#pragma once
// Values read where they lie. A VariantView is what a variant holds, or what the record reader
// would make of a VariantRecord, without copying a byte of it; VariantListCursor walks a
// list's records one after the other. Together they read every item of a list, and compare
// lists nested however deep, in time linear in the list's size and without copies.
//
//     VX::VariantListCursor items(list);
//     VX::VariantView item;
//     while (items.Next(item))
//         ... item.type, item.data, item.size ...
//
// A view refers to the bytes of the variant or list it came from: it is valid while they are.
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

namespace VX
{
struct VariantView
{
    uint32_t type = VariantType::Empty;
    // Types 12 to 16: the value's bytes (null for none) and their count as Variant::GetSize
    // gives it (a string counts its zero).
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // How many of those bytes lie at `data`: a string read from a record may end without its
    // zero, which then reads as a zero byte past them.
    uint32_t stored = 0;
    // Types 1 to 11: the inline value's bits, zero-extended.
    uint64_t bits = 0;

    static VariantView Of(const Variant& value);
    // Byte `i` of the data (i below size).
    uint8_t ByteAt(uint32_t i) const { return i < stored ? data[i] : 0; }
    // An inline value as a variant of its own, for the numeric getters.
    Variant Scalar() const;
    // A copy as an owned value (what the record reader writes into its target).
    void CopyTo(Variant& target) const;
};

// Reads the record at `record` (at most `available` bytes) as DeserializeVariant does: 0 or
// E_FAIL. `view` is what the reader's target then holds; `read` is false when the reader
// would leave its target as it was (a record it cannot read at all), and the view is empty.
HRESULT ReadVariantRecord(const void* record, uint32_t available, VariantView& view, bool& read);

class VariantListCursor
{
public:
    VariantListCursor() = default;
    // The items of `list`; none unless it is a list (type 16) of more than 4 bytes.
    explicit VariantListCursor(const Variant& list);
    explicit VariantListCursor(const VariantView& list);

    // The next record and its length; false at the end of the list, which is the first
    // record that is not at least a header long or does not fit (as GetArraySize counts).
    bool NextRecord(const uint8_t*& record, uint32_t& length);
    // The next item as GetArrayElement reads it; false at the end. `result` is the record
    // reader's (an item it cannot read is an empty view).
    bool Next(VariantView& item, HRESULT* result = nullptr);
    // The next item as a value of its own.
    bool Next(Variant& item, HRESULT* result = nullptr);
    // Steps over `count` items: how many there were.
    uint32_t Skip(uint32_t count);
    // The bytes not walked yet.
    const uint8_t* Rest(uint32_t& size) const
    {
        size = mSize - mOffset;
        return mData + mOffset;
    }

private:
    const uint8_t* mData = nullptr;
    uint32_t mSize = 0;
    uint32_t mOffset = 0;
};
}
