#pragma once
// Registry key and value names: compared without regard to case, stored with their case. The
// fold is the same in every process whatever its locale (the store's unique keys depend on
// it): each UTF-16 unit upper-cased by Unicode's simple case mapping, as Windows compares
// registry names.
#include <string>
#include <vector>

namespace Platform
{
std::u16string FoldRegistryName(const std::u16string& name);
bool RegistryNamesEqual(const std::u16string& a, const std::u16string& b);

// Longest key name component Windows accepts, in UTF-16 units.
constexpr size_t kMaxRegistryKeyNameLength = 255;

// Splits a key path at '\'. A trailing separator is dropped; an empty path gives no
// component. False when a component is empty (a leading or doubled separator) or longer than
// kMaxRegistryKeyNameLength.
bool SplitRegistryPath(const std::u16string& path, std::vector<std::u16string>* components);
std::u16string JoinRegistryPath(const std::vector<std::u16string>& components);
}
