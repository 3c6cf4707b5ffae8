#pragma once
// The header in front of every message a network connection carries: 52 bytes, every field
// little-endian, followed by `totalSize` minus `headerSize` payload bytes.
#include <array>
#include <cstdint>
#include <cstring>

struct NetworkMessageHeader
{
    static constexpr uint32_t Size = 52;
    static constexpr uint32_t CurrentVersion = 2;
    // The tag that starts every frame; a reader searches the stream for it.
    static constexpr std::array<uint8_t, 16> Tag = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                                                    0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};

    uint8_t tag[16];
    uint32_t totalSize;     // header plus payload
    uint32_t headerSize;    // 52 when written; longer headers carry extensions a reader skips
    uint32_t version;       // 2
    uint32_t headerFlags;   // non-zero when the header is longer than 52 bytes
    uint32_t channel;       // 0 to 6
    int32_t sequence;       // per channel, from 0
    uint32_t mergedCount;   // older messages whose payloads follow this one's in the frame
    uint32_t fragmentCount; // fragments of a split message; 0 or 1 when it is not split
    uint32_t fragmentIndex; // from 0

    // A plain header for `payloadLength` bytes on the channel, every other field 0.
    static NetworkMessageHeader Plain(uint32_t payloadLength, uint32_t channel, int32_t sequence)
    {
        NetworkMessageHeader header{};
        std::memcpy(header.tag, Tag.data(), Tag.size());
        header.totalSize = payloadLength + Size;
        header.headerSize = Size;
        header.version = CurrentVersion;
        header.channel = channel;
        header.sequence = sequence;
        return header;
    }
};
static_assert(sizeof(NetworkMessageHeader) == NetworkMessageHeader::Size, "the header is 52 bytes on the wire");
