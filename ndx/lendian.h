// The one pair of byte-order helpers of the index and record files: every
// integer field of those files is a 32-bit little-endian value, whatever the
// width of `long` on the machine.
#pragma once

#include <cstdint>

inline long GetLE32(const unsigned char* p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

inline void PutLE32(unsigned char* p, long value)
{
    uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
