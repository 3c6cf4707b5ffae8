// libFuzzer entry point for menus built from string-table entries, which come from skin files:
// the input is lines of UTF-8 "id=text" pairs. Building must end (also for groups that name
// themselves), give a tree whose every item points back at its menu, copy it whole, and free
// it whole. Its dictionary and limits are in tests/fuzz/options.
#include "tests/support/FuzzRequire.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"

#include <string>

using TestSupport::Require;

namespace
{
using VX::LMenuDescriptor;
using VX::RCPtr;

// The number of items in the tree; every item's parent is its menu.
uint32_t CountChecked(const LMenuDescriptor& menu)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i)
    {
        RCPtr<VX::LMenuItemDescriptor> item = menu.GetItem(i);
        Require(item && item->GetParent() == &menu);
        Require(!item->separator || (item->label.IsEmpty() && item->commandId.IsEmpty()));
        count += 1 + CountChecked(*item);
    }
    return count;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    LMenuDescriptor::StringPairs pairs;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        VX::StringW id, value;
        id.AssignNarrow(line.substr(0, equals).c_str());
        if (equals != std::string::npos)
            value.AssignNarrow(line.substr(equals + 1).c_str());
        pairs.Add({id, value});
        start = end + 1;
    }
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromStrings(pairs);
    Require(bool(menu));
    uint32_t count = CountChecked(*menu);
    Require(count <= pairs.GetCount() * pairs.GetCount() + 1);
    RCPtr<LMenuDescriptor> copy = menu->Clone();
    Require(CountChecked(*copy) == count);
    return 0;
}
