#pragma once
// Items of a ParamValues list ([value, id, index] each) kept sorted by id, compared as an
// unsigned number, then by index in the variant order; each (id, index) at most once. The
// parameter cache holds indexed values this way. A list that GetAt cannot read gives its
// negative result (-4, -7) and stays as it was.
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

// Replaces the value of the item (id, index) or inserts [value, id, index] at its place: 0;
// 1 when the item already holds an equal value.
int32_t ParamValuesSetItem(VX::ParamValues& list, int32_t id, const VX::Variant& index, const VX::Variant& value);
// 0 removed; 1 when there is no such item.
int32_t ParamValuesRemoveItem(VX::ParamValues& list, int32_t id, const VX::Variant& index);
// 0 found; 1 absent, `value` empty.
int32_t ParamValuesGetItem(const VX::ParamValues& list, int32_t id, const VX::Variant& index, VX::Variant& value);
// An empty value, or a list whose every item is a three-item list with an int32 id.
bool IsParamValuesList(const VX::Variant& value);
