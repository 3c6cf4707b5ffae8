/*
 * Walks and sums trees of sub-controls with a vector of open lists in place of the call stack.
 * ForEachSubControl goes through a shared list again at each use, since its visitor needs the
 * parent. CountExpanded instead remembers the sum of each list by its address, so a list used many
 * times is walked once and added many times. The other expanded counts only supply the weight of
 * one control.
 */
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace VX
{
namespace
{
// Null when the control has no skin descriptor or the descriptor has no list; callers treat both
// as nothing below.
const ControlDescriptorList* SubControlsOf(const LControlDescriptor& control)
{
    const LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    return skin ? skin->GetSubControls().Get() : nullptr;
}
}

void ForEachSubControl(
    const LControlDescriptor& root,
    const std::function<void(const LControlDescriptor& parent, LControlDescriptor& control, uint32_t depth)>& visit)
{
    struct Level
    {
        const ControlDescriptorList* list;
        const LControlDescriptor* parent;
        uint32_t next;
    };
    std::vector<Level> open;
    if (const ControlDescriptorList* list = SubControlsOf(root))
        open.push_back({list, &root, 0});
    while (!open.empty())
    {
        Level& level = open.back();
        if (level.next >= level.list->GetCount())
        {
            open.pop_back();
            continue;
        }
        // The position moves on before anything is pushed, because a push may move the vector's
        // items and leave `level` dangling.
        LControlDescriptor* control = level.list->GetAt(level.next++)->Get();
        if (!control)
            continue;
        // With only the root's list open the size is 1, which is the depth of the root's direct
        // sub-controls.
        visit(*level.parent, *control, static_cast<uint32_t>(open.size()));
        // Asked after the visit, so the walk goes down into the sub-controls the control has once
        // `visit` is done with it.
        if (const ControlDescriptorList* list = SubControlsOf(*control))
            open.push_back({list, control, 0});
    }
}

uint64_t CountExpandedControls(const RCPtrArray<LControlDescriptor>& controls, uint64_t limit)
{
    return CountExpanded(controls, limit, [](const LControlDescriptor&) { return uint64_t(1); });
}

uint64_t CountStringTexts(const LStringTable* table)
{
    uint64_t texts = 0;
    if (table)
        for (const auto& [id, entry] : table->entries)
            texts += entry.texts.size();
    return texts;
}

uint64_t CountExpandedStringTexts(const RCPtrArray<LControlDescriptor>& controls, uint64_t limit)
{
    // A table shared by many controls is counted once per control, as each control copies it,
    // but its texts are counted only once.
    std::unordered_map<const LStringTable*, uint64_t> texts;
    return CountExpanded(controls, limit, [&texts](const LControlDescriptor& control) {
        const LStringTable* table = control.mStringTable.Get();
        if (!table)
            return uint64_t(0);
        // The weight of a table is looked up by its address, so controls sharing one table do not
        // add up its entries again.
        auto known = texts.find(table);
        return known != texts.end() ? known->second : texts.emplace(table, CountStringTexts(table)).first->second;
    });
}

uint64_t CountExpanded(const RCPtrArray<LControlDescriptor>& controls, uint64_t limit,
                       const std::function<uint64_t(const LControlDescriptor&)>& weight)
{
    // Sums stop at this value: with a limit of 10, 8 + 7 gives 11, not 15. When each level uses
    // the next list twice the count doubles per level, and 64 levels would overflow without the
    // cap. The limit must be below the largest 64-bit value for this to hold.
    const uint64_t beyond = limit + 1;
    auto add = [beyond](uint64_t a, uint64_t b) { return std::min(a + b, beyond); };
    // Counted lists; a list being counted stands at `beyond`, so one met inside itself ends it.
    std::unordered_map<const ControlDescriptorList*, uint64_t> counted;
    struct Open
    {
        const ControlDescriptorList* list;
        uint32_t next;
        uint64_t count;
    };
    std::vector<Open> open;
    // The controls of `list` and below, each list counted once.
    auto countList = [&](const ControlDescriptorList* first) {
        counted[first] = beyond;
        open.push_back({first, 0, 0});
        uint64_t total = 0;
        while (!open.empty())
        {
            Open& top = open.back();
            if (top.next >= top.list->GetCount())
            {
                // The finished sum replaces the provisional mark, then goes to the list above,
                // whose control has already added its own weight.
                counted[top.list] = top.count;
                total = top.count;
                open.pop_back();
                if (!open.empty())
                    open.back().count = add(open.back().count, total);
                continue;
            }
            const LControlDescriptor* control = top.list->GetAt(top.next++)->Get();
            if (!control)
                continue;
            top.count = add(top.count, weight(*control));
            const ControlDescriptorList* below = SubControlsOf(*control);
            if (!below)
                continue;
            // Either a finished sum or, for a list still open above this one, the mark that lifts
            // the count past the limit instead of walking in a circle.
            if (auto known = counted.find(below); known != counted.end())
                top.count = add(top.count, known->second);
            else
            {
                counted[below] = beyond;
                // Nothing may use `top` after this push, which can move the open lists.
                open.push_back({below, 0, 0});
            }
        }
        return total;
    };
    uint64_t total = 0;
    for (uint32_t i = 0; i < controls.GetCount() && total <= limit; ++i)
    {
        const LControlDescriptor* control = controls.GetAt(i)->Get();
        if (!control)
            continue;
        total = add(total, weight(*control));
        if (const ControlDescriptorList* below = SubControlsOf(*control))
        {
            auto known = counted.find(below);
            // Two controls of weight 1 sharing a list of three such controls give 1 + 3 + 1 + 3 =
            // 8, with the list walked only for the first.
            total = add(total, known != counted.end() ? known->second : countList(below));
        }
    }
    return total;
}
}
