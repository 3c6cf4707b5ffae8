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
// The string texts (one per id and language) the controls of a description carry, every control
// holding a copy of its string table, counted as the controls are, the application skins' own
// tables included (the shipped skins carry fewer than 5,000).
constexpr uint64_t kMaxStringTexts = 1000000;
// The looks of one look list of an XML skins document.
constexpr uint32_t kMaxLookListEntries = 1024;
// The items of a menu built from a string table, those of all its sub-menus counted.
constexpr uint32_t kMaxMenuItems = 10000;
// The characters of a string id, which names a constant of the generated "StringTables.h".
constexpr uint32_t kMaxStringIdLength = 1024;
// The bytes of one skin file (the shipped files are below 600 KB), and of all the files one
// load reads together.
constexpr uint64_t kMaxFileBytes = uint64_t(16) << 20;
constexpr uint64_t kMaxLoadBytes = uint64_t(64) << 20;
// Arrays and objects inside one another in one JSON skin document (the shipped documents
// nest fewer than 20 levels).
constexpr uint32_t kMaxJsonDepth = 512;
// Elements inside one another in one XML skin document: room for sub-controls nested as deep as
// kMaxNesting allows, each a SubControl holding its Skin (the fixtures nest fewer than 10).
constexpr uint32_t kMaxXmlDepth = 1024;
// The suffixes of one application skin, which choose among its sub-controls' skin files (the
// shipped skins have at most one; a skin file's score counts the first 63).
constexpr uint32_t kMaxSkinSuffixes = 256;
// The keys of one object of a JSON skin document (a record of the shipped documents has
// fewer than 40).
constexpr uint32_t kMaxJsonKeys = 10000;
}
