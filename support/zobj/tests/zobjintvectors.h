// The ZOBJ integer encodings every reader and writer must agree on: each value with its shortest
// form, shared by the tests of the byte-level codec and of the toolchain's record operations.
#pragma once

#include <cstdint>
#include <vector>

struct ZobjIntVector {
    std::int32_t value;
    std::vector<unsigned char> bytes;
};

inline const std::vector<ZobjIntVector> kZobjIntVectors = {
    {0, {0}},
    {250, {250}},
    {251, {251, 251}},
    {255, {251, 255}},
    {256, {252, 0, 1}},
    {65535, {252, 255, 255}},
    {65536, {253, 0, 0, 1, 0}},
    {16777215, {253, 255, 255, 255, 0}},
    {2147483647, {253, 255, 255, 255, 127}},
    {-1, {255, 0}},
    {-251, {255, 250}},
    {-252, {255, 251, 251}},
    {-2147483647 - 1, {255, 253, 255, 255, 255, 127}},
};
