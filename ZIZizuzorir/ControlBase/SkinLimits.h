#pragma once
// The bounds a skin description read from outside keeps: a description that nests deeper,
// expands to more controls or builds bigger menus than these ends its load with the reason,
// instead of exhausting the stack, the time or the memory. The shipped skins stay far below.
#include <cstdint>

namespace VX::SkinLimits
{
// Control skins built from control skins, skin files read for skin files, sub-controls inside
// sub-controls: levels of one description.
constexpr uint32_t kMaxNesting = 256;
// The controls a description expands to, every use of a control skin counted again and every
// application skin (those of their own files included) counted together.
constexpr uint64_t kMaxControls = 100000;
// The items of a menu built from a string table, those of all its sub-menus counted.
constexpr uint32_t kMaxMenuItems = 10000;
// The characters of a string id, which names a constant of the generated "StringTables.h".
constexpr uint32_t kMaxStringIdLength = 1024;
// Arrays and objects inside one another in one JSON skin document (the shipped documents
// nest fewer than 20 levels).
constexpr uint32_t kMaxJsonDepth = 512;
// The keys of one object of a JSON skin document (a record of the shipped documents has
// fewer than 40).
constexpr uint32_t kMaxJsonKeys = 10000;
}
