#pragma once
// VX::LMenuListBoxItem ("Framework.MenuItem"): the row of a popup menu. It behaves as a checked
// list box's row; its skin gives the menu rows their looks and the "hotKeyLabel" that shows the
// item's shortcut text.
#include "ZIZizuzorir/Controls/CheckedListBoxItem.h"

namespace VX
{
class LMenuListBoxItem : public LCheckedListBoxItem
{
public:
    using LCheckedListBoxItem::LCheckedListBoxItem;
};
}
