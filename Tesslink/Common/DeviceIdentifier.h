#pragma once
// VX::DeviceIdentifier: one device instance as a value that travels wherever a variant can
// (exports, pipe messages, callbacks): a list of twelve int32 records
//   0-3   product key, 16 bytes as four little-endian words (item 0 first)
//   4, 5  vendor and product id, for product keys that are not of the local form
//   6-9   instance key, as the product key
//   10    instance location, bits 0-31
//   11    bits 16-31: location bits 32-47; bits 0-15: instance index
// plus names and two reserved words that live only in memory: an identifier that crosses a
// boundary as a plain variant carries only its list, and two identifiers with equal lists are
// the same device whatever their names.
//
// Local product keys are {0x04030201, vendor id, product id, 0xADFBCADE}. An instance key
// "mirrors" the location and index when its bytes 0-7 are zero, bytes 8-13 hold the location
// and bytes 14-15 the index, most significant byte first; the setters keep a mirroring key
// mirroring. Local instance keys are zero but their last byte, the 1-based instance number:
// location 0, index = that number.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <cstdint>

namespace VX
{
class DeviceIdentifier : public Variant
{
public:
    static constexpr uint32_t kItemCount = 12;
    static constexpr uint32_t kLocalProductKeyFirst = 0x04030201u;
    static constexpr uint32_t kLocalProductKeyLast = 0xADFBCADEu;

    // The cleared identifier: twelve zero items, no names.
    DeviceIdentifier();
    // A deep copy of `value`, cleared when it is no valid identifier; names empty, reserved
    // words 0.
    explicit DeviceIdentifier(const Variant& value);
    // Copies the list, the names and the reserved words.
    DeviceIdentifier(const DeviceIdentifier& other);
    DeviceIdentifier& operator=(const DeviceIdentifier& other);
    ~DeviceIdentifier() override;

    // A list of exactly twelve records, all int32.
    bool IsValid() const;
    // The list becomes the cleared identifier; names and reserved words stay.
    void Clear();

    // Getters read the items as int32; an item that cannot be read counts as 0.
    void GetProductGUID(GUID& key) const;
    StringW GetProductGUIDString() const;
    int32_t GetVendorId() const;
    int32_t GetProductId() const;
    void GetInstanceGUID(GUID& key) const;
    StringW GetInstanceGUIDString() const;
    // Bits 0-47; bits 48-63 are zero.
    uint64_t GetInstanceLocation() const;
    // Six digit pairs joined by colons, least significant byte first.
    StringW GetInstanceLocationString() const;
    uint16_t GetInstanceIndex() const;
    // Four digits.
    StringW GetInstanceIndexString() const;
    // "DeviceID", the product key's 32 digits and the instance key's.
    StringW ToIdString() const;

    // Setters rewrite the list from its twelve items; an item that could not be read is
    // written back empty, so an invalid identifier stays invalid.
    // Items 0-3 from the key, items 4 and 5 set to 0.
    void SetProductGUID(const GUID& key);
    void SetProductGUID(const StringW& hex32);
    // Items 6-9 from the key; when key bytes 0-7 are zero and no location or index is set
    // yet, location and index are taken from the key.
    void SetInstanceGUID(const GUID& key);
    void SetInstanceGUID(const StringW& hex32);
    void SetInstanceIndex(uint16_t index);
    // Bits 0-47 of `location` are used.
    void SetInstanceLocation(uint64_t location);

    // The user-defined name.
    const StringW& GetName() const { return mName; }
    void SetName(const StringW& name) { mName = name; }
    StringW GetManufacturerName() const { return mManufacturerName; }
    void SetManufacturerName(const StringW& name) { mManufacturerName = name; }
    StringW GetProductName() const { return mProductName; }
    void SetProductName(const StringW& name) { mProductName = name; }
    uint32_t GetReserved1() const { return mReserved1; }
    uint32_t GetReserved2() const { return mReserved2; }
    // A device on the network keeps its IPv4 address (host order) and its port (low 16 bits)
    // in the two reserved words.
    uint32_t GetNetworkAddress() const { return mReserved1; }
    void SetNetworkAddress(uint32_t address) { mReserved1 = address; }
    uint32_t GetNetworkPort() const { return mReserved2; }
    void SetNetworkPort(uint32_t port) { mReserved2 = port; }

private:
    int32_t Item(uint32_t item) const;
    // A key is kept as four 32-bit items from `first` on.
    void KeyFromItems(uint32_t first, GUID& key) const;
    StringW KeyTextFromItems(uint32_t first) const;
    // A product key of the local form carries the vendor and product ids in its middle items.
    bool IsLocalProduct() const;
    // Reads all twelve items (an unreadable one stays empty), lets `change` modify them and
    // writes them back as the list.
    template <class Change>
    void Rewrite(Change change);

    StringW mName;
    uint32_t mReserved1 = 0;
    uint32_t mReserved2 = 0;
    StringW mManufacturerName;
    StringW mProductName;
};
}
