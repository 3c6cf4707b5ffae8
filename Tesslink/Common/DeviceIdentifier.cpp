/*
 * Packs a device's product key, instance key, location and index into a flat list of int32
 * variants and reads them back out. Getters fetch single items straight from the list, while the
 * setters go through Rewrite, which copies the items out, lets a lambda change them and stores the
 * list again. The free helpers convert between items, 16-byte keys and the 48-bit location.
 * Location and index can be held twice, in their own items and in the instance key, so their
 * setters test the old state with KeyMirrors before they overwrite it.
 */
#include "Tesslink/Common/DeviceIdentifier.h"

#include "Tesslink/Common/DeviceIdString.h"
#include "Tesslink/Common/HexText.h"

#include <cstring>

namespace VX
{
namespace
{
// A key's entry is the first of its four consecutive items, which is why callers pass `items +
// InstanceKey` or count on from `first`.
enum Items : uint32_t
{
    ProductKey = 0,
    VendorId = 4,
    ProductId = 5,
    InstanceKey = 6,
    LocationLow = 10,
    LocationHighAndIndex = 11,
};

// The four little-endian words of a key, as items.
void KeyToItems(const GUID& key, Variant* items)
{
    // The copy keeps the key's byte order in memory: on a little-endian machine the bytes 01 02 03
    // 04 become the item 0x04030201, the first word of a local product key.
    uint32_t words[4];
    std::memcpy(words, &key, sizeof words);
    for (int i = 0; i < 4; ++i)
        items[i].SetInt32(static_cast<int32_t>(words[i]));
}

GUID ItemsToKey(const Variant* items)
{
    uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = static_cast<uint32_t>(items[i].GetInt32());
    GUID key;
    std::memcpy(&key, words, sizeof key);
    return key;
}

const uint8_t* Bytes(const GUID& key)
{
    return reinterpret_cast<const uint8_t*>(&key);
}

uint8_t* Bytes(GUID& key)
{
    return reinterpret_cast<uint8_t*>(&key);
}

// Location (48 bits) and index as a mirroring instance key holds them.
bool KeyMirrors(const GUID& key, uint64_t location, uint16_t index)
{
    // A cleared identifier counts as mirroring, so its key follows the first location or index
    // that is set.
    const uint8_t* k = Bytes(key);
    for (int i = 0; i < 8; ++i)
        if (k[i] != 0)
            return false;
    uint64_t keyLocation = 0;
    // Most significant byte first: 00 11 22 33 44 55 builds 0x001122334455.
    for (int i = 8; i < 14; ++i)
        keyLocation = keyLocation << 8 | k[i];
    uint16_t keyIndex = static_cast<uint16_t>(k[14] << 8 | k[15]);
    return keyLocation == location && keyIndex == index;
}

void WriteMirror(GUID& key, uint64_t location, uint16_t index)
{
    uint8_t* k = Bytes(key);
    // Runs backwards from the least significant byte. Bytes 0-7 are not written, since callers
    // come here only after KeyMirrors has found them zero.
    for (int i = 13; i >= 8; --i, location >>= 8)
        k[i] = static_cast<uint8_t>(location);
    k[14] = static_cast<uint8_t>(index >> 8);
    k[15] = static_cast<uint8_t>(index);
}

uint64_t LocationOf(const Variant* items)
{
    // The casts to uint32_t come before the widening and the shift, so a negative item is not
    // sign-extended into the upper bits.
    return uint64_t{static_cast<uint32_t>(items[LocationLow].GetInt32())} |
           uint64_t{static_cast<uint32_t>(items[LocationHighAndIndex].GetInt32()) >> 16} << 32;
}

uint16_t IndexOf(const Variant* items)
{
    return static_cast<uint16_t>(items[LocationHighAndIndex].GetInt32());
}

void SetLocationItems(Variant* items, uint64_t location, uint16_t index)
{
    // The inverse of LocationOf and IndexOf: location 0x001122334455 with index 7 is stored as
    // 0x22334455 and 0x00110007.
    items[LocationLow].SetInt32(static_cast<int32_t>(static_cast<uint32_t>(location)));
    items[LocationHighAndIndex].SetInt32(
        static_cast<int32_t>(static_cast<uint32_t>(location >> 32 & 0xFFFF) << 16 | index));
}

GUID KeyFromText(const StringW& hex32)
{
    GUID key;
    HexToBytes16(hex32.GetString(), &key);
    return key;
}
}

DeviceIdentifier::DeviceIdentifier()
{
    Clear();
}

DeviceIdentifier::DeviceIdentifier(const Variant& value)
{
    // Copied first and checked afterwards, because IsValid looks at this object's own list.
    Assign(value);
    if (!IsValid())
        Clear();
}

DeviceIdentifier::DeviceIdentifier(const DeviceIdentifier& other)
    : Variant(other), mName(other.mName), mReserved1(other.mReserved1), mReserved2(other.mReserved2),
      mManufacturerName(other.mManufacturerName), mProductName(other.mProductName)
{
}

DeviceIdentifier& DeviceIdentifier::operator=(const DeviceIdentifier& other)
{
    if (this != &other)
    {
        Variant::operator=(other);
        mName = other.mName;
        mReserved1 = other.mReserved1;
        mReserved2 = other.mReserved2;
        mManufacturerName = other.mManufacturerName;
        mProductName = other.mProductName;
    }
    return *this;
}

DeviceIdentifier::~DeviceIdentifier() = default;

bool DeviceIdentifier::IsValid() const
{
    // Twelve int32 records of 16 bytes each, and nothing else.
    if (GetType() != VariantType::List || GetSize() != kItemCount * 16 || GetArraySize() != kItemCount)
        return false;
    Variant item;
    for (uint32_t i = 0; i < kItemCount; ++i)
        if (GetArrayElement(i, item) != S_OK || item.GetType() != VariantType::Int32)
            return false;
    return true;
}

void DeviceIdentifier::Clear()
{
    // New variants are empty, not int32, so the zeros are set explicitly; without that the list
    // would fail IsValid.
    Variant items[kItemCount];
    for (Variant& item : items)
        item.SetInt32(0);
    SetArray(items, kItemCount);
}

int32_t DeviceIdentifier::Item(uint32_t item) const
{
    Variant value;
    GetArrayElement(item, value);
    return value.GetInt32();
}

template <class Change>
void DeviceIdentifier::Rewrite(Change change)
{
    Variant items[kItemCount];
    for (uint32_t i = 0; i < kItemCount; ++i)
        GetArrayElement(i, items[i]);
    // `change` works on copies and sees the items as they were; nothing reaches the list until
    // SetArray.
    change(items);
    SetArray(items, kItemCount);
}

void DeviceIdentifier::KeyFromItems(uint32_t first, GUID& key) const
{
    uint32_t words[4];
    for (uint32_t i = 0; i < 4; ++i)
        words[i] = static_cast<uint32_t>(Item(first + i));
    std::memcpy(&key, words, sizeof key);
}

StringW DeviceIdentifier::KeyTextFromItems(uint32_t first) const
{
    GUID key;
    KeyFromItems(first, key);
    return StringW(BytesToHex32(&key).GetString());
}

bool DeviceIdentifier::IsLocalProduct() const
{
    // Only the outer two words mark the local form, as the middle two vary with the ids.
    return static_cast<uint32_t>(Item(0)) == kLocalProductKeyFirst &&
           static_cast<uint32_t>(Item(3)) == kLocalProductKeyLast;
}

void DeviceIdentifier::GetProductGUID(GUID& key) const
{
    KeyFromItems(ProductKey, key);
}

StringW DeviceIdentifier::GetProductGUIDString() const
{
    return KeyTextFromItems(ProductKey);
}

int32_t DeviceIdentifier::GetVendorId() const
{
    // For the key words {0x04030201, 0x1234, 0x0001, 0xADFBCADE} this gives 0x1234, whatever item
    // 4 holds.
    return IsLocalProduct() ? Item(1) : Item(VendorId);
}

int32_t DeviceIdentifier::GetProductId() const
{
    return IsLocalProduct() ? Item(2) : Item(ProductId);
}

void DeviceIdentifier::GetInstanceGUID(GUID& key) const
{
    KeyFromItems(InstanceKey, key);
}

StringW DeviceIdentifier::GetInstanceGUIDString() const
{
    return KeyTextFromItems(InstanceKey);
}

uint64_t DeviceIdentifier::GetInstanceLocation() const
{
    return uint64_t{static_cast<uint32_t>(Item(LocationLow))} |
           uint64_t{static_cast<uint32_t>(Item(LocationHighAndIndex)) >> 16} << 32;
}

StringW DeviceIdentifier::GetInstanceLocationString() const
{
    return FormatHexBytes(GetInstanceLocation(), 6, /*colons*/ true);
}

uint16_t DeviceIdentifier::GetInstanceIndex() const
{
    return static_cast<uint16_t>(Item(LocationHighAndIndex));
}

StringW DeviceIdentifier::GetInstanceIndexString() const
{
    return FormatHexBytes(GetInstanceIndex(), 2, /*colons*/ false);
}

StringW DeviceIdentifier::ToIdString() const
{
    GUID product;
    GUID instance;
    GetProductGUID(product);
    GetInstanceGUID(instance);
    return MakeDeviceIdString(product, instance);
}

void DeviceIdentifier::SetProductGUID(const GUID& key)
{
    Rewrite([&](Variant* items) {
        KeyToItems(key, items + ProductKey);
        // The ids of the previous product must not survive: with a key that is not of the local
        // form, GetVendorId and GetProductId would go on reporting them.
        items[VendorId].SetInt32(0);
        items[ProductId].SetInt32(0);
    });
}

void DeviceIdentifier::SetProductGUID(const StringW& hex32)
{
    SetProductGUID(KeyFromText(hex32));
}

void DeviceIdentifier::SetInstanceGUID(const GUID& key)
{
    Rewrite([&](Variant* items) {
        KeyToItems(key, items + InstanceKey);
        // A location or index that is already set wins over what the key says.
        if (items[LocationLow].GetInt32() != 0 || items[LocationHighAndIndex].GetInt32() != 0)
            return;
        const uint8_t* k = Bytes(key);
        for (int i = 0; i < 8; ++i)
            if (k[i] != 0)
                return;
        // Key bytes 8-15 of 00 11 22 33 44 55 00 07 give the items 0x22334455 and 0x00110007, that
        // is location 0x001122334455 and index 7.
        items[LocationLow].SetInt32(
            static_cast<int32_t>(uint32_t{k[10]} << 24 | uint32_t{k[11]} << 16 | uint32_t{k[12]} << 8 | k[13]));
        items[LocationHighAndIndex].SetInt32(
            static_cast<int32_t>(uint32_t{k[8]} << 24 | uint32_t{k[9]} << 16 | uint32_t{k[14]} << 8 | k[15]));
    });
}

void DeviceIdentifier::SetInstanceGUID(const StringW& hex32)
{
    SetInstanceGUID(KeyFromText(hex32));
}

void DeviceIdentifier::SetInstanceIndex(uint16_t index)
{
    Rewrite([&](Variant* items) {
        uint64_t location = LocationOf(items);
        GUID key = ItemsToKey(items + InstanceKey);
        // The test needs the old location and index, so it runs before SetLocationItems. On a
        // cleared identifier SetInstanceIndex(3) also sets the last key byte to 3; a key that does
        // not mirror is left as it is.
        if (KeyMirrors(key, location, IndexOf(items)))
        {
            WriteMirror(key, location, index);
            KeyToItems(key, items + InstanceKey);
        }
        SetLocationItems(items, location, index);
    });
}

void DeviceIdentifier::SetInstanceLocation(uint64_t location)
{
    location &= 0xFFFFFFFFFFFFull;
    Rewrite([&](Variant* items) {
        // The index is read first because it shares an item with the upper location bits and has
        // to be written back with them.
        uint16_t index = IndexOf(items);
        GUID key = ItemsToKey(items + InstanceKey);
        if (KeyMirrors(key, LocationOf(items), index))
        {
            WriteMirror(key, location, index);
            KeyToItems(key, items + InstanceKey);
        }
        SetLocationItems(items, location, index);
    });
}
}
