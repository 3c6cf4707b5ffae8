#pragma once
// A frame buffer: the 52-byte message header followed by the payload in one block, so that a
// frame goes out with one write and a received one reaches its user without a copy. Users see
// the payload only: every IBuffer operation hides the header, which the connection reaches
// through the raw operations.
#include "Tesslink/Common/NetworkMessageHeader.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

class LNetworkConnectionSendBuffer : public VX::LBufferT<4096, 8192, 8, NetworkMessageHeader, VX::GetSystemAllocator>
{
    using Raw = VX::LBufferT<4096, 8192, 8, NetworkMessageHeader, VX::GetSystemAllocator>;
    static constexpr uint32_t kHeader = NetworkMessageHeader::Size;

public:
    // `payloadLength` payload bytes after the header, all zero.
    explicit LNetworkConnectionSendBuffer(uint32_t payloadLength) : Raw(payloadLength + kHeader, true) {}

    uint32_t GetLength() const override { return Raw::GetLength() - kHeader; }
    uint32_t Allocate(uint32_t length) override
    {
        uint32_t raw = Raw::Allocate(length + kHeader);
        return raw > 0 ? raw - kHeader : raw;
    }
    uint32_t SetLength(uint32_t length) override { return Raw::SetLength(length + kHeader) - kHeader; }
    uint32_t GetCapacity() const override { return Raw::GetCapacity() - kHeader; }
    void* GetData() const override { return RawData() + kHeader; }
    // A copy holds the payload only, as a plain buffer.
    void CreateCopy(VX::RCPtr<VX::LRefCountedObject>& copy) const override
    {
        uint32_t length = GetLength();
        auto* duplicate = new VX::LMessageBuffer(length, false);
        copy = duplicate;
        if (length)
            std::memcpy(duplicate->GetData(), GetData(), length);
    }

    NetworkMessageHeader& Header() const { return *GetElements(); }
    uint8_t* RawData() const { return static_cast<uint8_t*>(Raw::GetData()); }
    uint32_t RawLength() const { return Raw::GetLength(); }
    uint32_t RawCapacity() const { return Raw::GetCapacity(); }
};
