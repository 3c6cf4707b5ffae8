#pragma once
// The sample rules written out plainly, one sample at a time, for tests to hold the
// driver's routines against.
#include "Streaming/Engine/SampleFormat.h"

#include <cstring>

namespace SampleModel
{
inline int32_t Read(SampleFormat format, const BYTE* p)
{
    auto u = [p](int i) { return static_cast<uint32_t>(p[i]); };
    switch (format)
    {
    case kSampleInt16LE:
        return static_cast<int32_t>(static_cast<int16_t>(u(0) | u(1) << 8)) * 65536;
    case kSampleInt24LE:
        return static_cast<int32_t>((u(0) | u(1) << 8 | u(2) << 16) << 8);
    case kSampleInt32LE:
        return static_cast<int32_t>(u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24);
    case kSampleInt16BE:
        return static_cast<int32_t>(static_cast<int16_t>(u(1) | u(0) << 8)) * 65536;
    case kSampleInt24BE:
        return static_cast<int32_t>((u(2) | u(1) << 8 | u(0) << 16) << 8);
    default:
        return static_cast<int32_t>((u(3) | u(2) << 8 | u(1) << 16) << 8);
    }
}

inline void Write(SampleFormat format, BYTE* p, int32_t w)
{
    const int32_t top16 = w >> 16;
    const int32_t top24 = w >> 8;
    switch (format)
    {
    case kSampleInt16LE:
        p[0] = BYTE(top16);
        p[1] = BYTE(top16 >> 8);
        break;
    case kSampleInt24LE:
        p[0] = BYTE(top24);
        p[1] = BYTE(top24 >> 8);
        p[2] = BYTE(top24 >> 16);
        break;
    case kSampleInt32LE:
        for (int i = 0; i < 4; ++i)
            p[i] = BYTE(w >> (8 * i));
        break;
    case kSampleInt16BE:
        p[0] = BYTE(top16 >> 8);
        p[1] = BYTE(top16);
        break;
    case kSampleInt24BE:
        p[0] = BYTE(top24 >> 16);
        p[1] = BYTE(top24 >> 8);
        p[2] = BYTE(top24);
        break;
    default:
        p[0] = 0x40;
        p[1] = BYTE(top24 >> 16);
        p[2] = BYTE(top24 >> 8);
        p[3] = BYTE(top24);
        break;
    }
}

inline int32_t Clamp(int64_t sum)
{
    return static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

// floor(P / 2^32) plus bit 31 of P, with P = V x G modulo 2^64, reduced to 32 bits.
inline int32_t Scale(int32_t v, Gain g)
{
    const auto p = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) * static_cast<uint64_t>(g));
    return static_cast<int32_t>(static_cast<uint32_t>((p >> 32) + ((p >> 31) & 1)));
}

// Adds gain x source into the destination sample, clamped, as a mix through a gain does.
inline void MixScaled(SampleFormat sf, const BYTE* s, SampleFormat df, BYTE* d, Gain gain)
{
    if (gain != 0)
        Write(df, d, Clamp(int64_t(Scale(Read(sf, s), gain)) + Read(df, d)));
}
}
