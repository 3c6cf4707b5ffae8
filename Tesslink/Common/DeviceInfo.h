#pragma once
// ZVDK_DeviceInfo: the record that the client library's ZVDK_GetDeviceInfo fills in the
// caller's memory. Every deliverable that reads it includes this one declaration; the layout
// is the plain structure with natural alignment, integers little-endian, texts UTF-8 and
// zero-terminated.
#include "Platform/Base/WinDef.h"

#include <cstddef>
#include <cstdint>

struct ZVDK_DeviceInfo
{
    GUID ProductKey;           // items 0-3 of the identifier
    char ManufacturerName[64]; // at most 63 bytes and a zero
    char ProductName[64];      // at most 63 bytes and a zero
    uint32_t VendorId;         // DeviceIdentifier::GetVendorId
    uint32_t ProductId;        // DeviceIdentifier::GetProductId
    GUID InstanceKey;          // items 6-9
    uint64_t InstanceLocation; // 48 bits; bits 48-63 zero
    uint16_t InstanceIndex;
    char UserDefinedName[64]; // at most 63 bytes and a zero
    uint32_t Reserved1;       // 0
    uint32_t Reserved2;       // 0
    uint8_t NotHeld;          // 1: the library holds no such device and its location is not 0
};

static_assert(offsetof(ZVDK_DeviceInfo, ManufacturerName) == 16);
static_assert(offsetof(ZVDK_DeviceInfo, ProductName) == 80);
static_assert(offsetof(ZVDK_DeviceInfo, VendorId) == 144);
static_assert(offsetof(ZVDK_DeviceInfo, ProductId) == 148);
static_assert(offsetof(ZVDK_DeviceInfo, InstanceKey) == 152);
static_assert(offsetof(ZVDK_DeviceInfo, InstanceLocation) == 168);
static_assert(offsetof(ZVDK_DeviceInfo, InstanceIndex) == 176);
static_assert(offsetof(ZVDK_DeviceInfo, UserDefinedName) == 178);
static_assert(offsetof(ZVDK_DeviceInfo, Reserved1) == 244);
static_assert(offsetof(ZVDK_DeviceInfo, Reserved2) == 248);
static_assert(offsetof(ZVDK_DeviceInfo, NotHeld) == 252);
static_assert(sizeof(ZVDK_DeviceInfo) == 256, "253 bytes of fields, padded to the uint64 alignment");
