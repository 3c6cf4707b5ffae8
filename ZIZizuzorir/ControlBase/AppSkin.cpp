/*
 * Compares skin names, and builds, copies and renames skins while keeping their controls
 * identified under the skin's full name. That name ties the parts together: Create and CopyFrom
 * attach each child to the skin, and SetName gives the children new identifiers when the name
 * changes. Clone makes an empty skin and leaves the copying to CopyFrom. DescribeFullNameTwins
 * finds skins whose full names would clash.
 */
#include "ZIZizuzorir/ControlBase/AppSkin.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <map>

namespace VX
{
AppSkinName::AppSkinName(const StringW& name, const StringArrayT& suffixes) : mName(name), mSuffixes(suffixes) {}

StringW AppSkinName::GetFullName() const
{
    StringW text(mName);
    for (uint32_t i = 0; i < mSuffixes.GetCount(); ++i)
    {
        text += StringW(i == 0 ? u"--" : u"_");
        text += *mSuffixes.GetAt(i);
    }
    return text;
}

// Suffixes are compared by position, so "Large", "Dark" does not match "Dark", "Large". The counts
// must agree first, because the loop indexes both lists with one counter.
bool AppSkinName::MatchesIgnoringCase(const AppSkinName& other) const
{
    uint32_t count = mSuffixes.GetCount();
    if (count != other.mSuffixes.GetCount() || mName.Compare(other.mName, false) != 0)
        return false;
    for (uint32_t i = count; i-- > 0;)
        if (mSuffixes.GetAt(i)->Compare(*other.mSuffixes.GetAt(i), false) != 0)
            return false;
    return true;
}

bool AppSkinName::SharesFullName(const AppSkinName& other) const
{
    // Comparing the joined text catches names that differ in their parts: "a" with "b_c" and "a"
    // with "b", "c" both give "a--b_c".
    return GetFullName().Compare(other.GetFullName(), false) == 0;
}

const WCHAR AppSkinName::kEditorSkinName[] = u"Framework.Skinning";

bool AppSkinName::IsEditorSkin() const
{
    return mSuffixes.GetCount() == 0 && HasEditorSkinName();
}

bool AppSkinName::HasEditorSkinName() const
{
    return mName.Compare(StringW(kEditorSkinName), false) == 0;
}

std::string DescribeFullNameTwins(const RCPtrArray<LAppSkin>& skins)
{
    struct IgnoringCase
    {
        // With this order the map treats names that differ only in letter case as one key.
        bool operator()(const StringW& a, const StringW& b) const { return a.Compare(b, false) < 0; }
    };
    std::map<StringW, uint32_t, IgnoringCase> seen;
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        if (const LAppSkin* skin = skins.GetAt(i)->Get())
        {
            // emplace leaves an existing key alone, so `found` still gives the index of the
            // earlier skin and the message can name both in list order.
            auto [found, added] = seen.emplace(skin->GetName().GetFullName(), i);
            if (!added)
                return "skins " +
                       std::string((*skins.GetAt(found->second))->GetName().GetFullName().ToNarrow().GetString()) +
                       " and " + std::string(skin->GetName().GetFullName().ToNarrow().GetString()) +
                       " have one full name";
        }
    return std::string();
}

LAppSkin::LAppSkin(const AppSkinName& name, const RCPtr<LFontDescriptor>& font, const RCPtr<LStringTable>& stringTable,
                   const RCPtrArray<LControlDescriptor>& controlDescriptors)
    : mName(name), mFont(font), mStringTable(stringTable), mControlDescriptors(controlDescriptors)
{
}

LAppSkin::~LAppSkin() = default;

HRESULT LAppSkin::Create(RCPtr<LAppSkin>& out, const AppSkinName& name, const RCPtr<LFontDescriptor>& font,
                         const RCPtr<LStringTable>& stringTable,
                         const RCPtrArray<LControlDescriptor>& controlDescriptors)
{
    out = new LAppSkin(name, font, stringTable, controlDescriptors);
    // The array copy points to the caller's own descriptors, so attaching changes those objects
    // and not copies of them.
    for (uint32_t i = 0; i < out->mControlDescriptors.GetCount(); ++i)
        out->mControlDescriptors.GetAt(i)->Get()->AttachToSkin(*out);
    return 0;
}

StringW LAppSkin::ToString() const
{
    return mName.mName;
}

RCPtr<LAppSkin> LAppSkin::Clone(const RCPtr<LAppSkin>& source)
{
    if (!source)
        return nullptr;
    RCPtr<LAppSkin> skin(new LAppSkin(AppSkinName(), nullptr, nullptr, RCPtrArray<LControlDescriptor>()));
    skin->CopyFrom(*source);
    return skin;
}

LAppSkin& LAppSkin::CopyFrom(const LAppSkin& source)
{
    // A self-copy would needlessly replace the font, table and children with clones, and pointers
    // to the old ones would no longer be the skin's.
    if (&source == this)
        return *this;
    // The name comes before the children, since they are identified under the skin's full name
    // when they are attached below.
    mName = source.mName;
    mFont = source.mFont ? source.mFont->Clone() : nullptr;
    // A shared table would let an edit of one skin's strings show in the other's.
    mStringTable = source.mStringTable ? source.mStringTable->Clone() : nullptr;
    RCPtrArray<LControlDescriptor> children;
    for (uint32_t i = 0; i < source.mControlDescriptors.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& child = *source.mControlDescriptors.GetAt(i);
        RCPtr<LControlDescriptor> copy = child ? CopyControlDescriptor(*child) : nullptr;
        if (copy)
            copy->AttachToSkin(*this);
        // A null child is added as null, so every child keeps the index it has in the source.
        children.Add(copy);
    }
    mControlDescriptors = children;
    return *this;
}

const AppSkinName& LAppSkin::SetName(const AppSkinName& name)
{
    if (&name != &mName)
        mName = name;
    // Taken after the assignment, so the children get the new name.
    const StringW full = mName.GetFullName();
    for (uint32_t i = 0; i < mControlDescriptors.GetCount(); ++i)
    {
        LControlDescriptor* child = mControlDescriptors.GetAt(i)->Get();
        if (!child)
            continue;
        RCPtr<LControlIdentifier> identifier =
            LControlIdentifier::FindOrCreate(StringW(), full, child->GetControlName());
        if (!identifier)
            continue;
        // Identifiers are compared as shared objects; a child that already has the right one is
        // not set again.
        if (identifier != child->GetIdentifier())
            child->SetIdentifier(identifier);
        // Checked apart from the child's own identifier, so a skin descriptor that has fallen out
        // of step is brought in line even when the child needed no change.
        const RCPtr<LSkinDescriptor>& skin = child->GetSkinDescriptor();
        if (skin && skin->GetControlIdentifier() != child->GetIdentifier())
            skin->SetIdentifier(child->GetIdentifier());
    }
    return mName;
}

int32_t LAppSkin::FindChildIndex(const StringW& controlName) const
{
    // Counts down so that the last of several equal names wins. The test comes before the
    // decrement: three children give 2, 1, 0, and an empty list ends at once without the unsigned
    // index wrapping.
    for (uint32_t i = mControlDescriptors.GetCount(); i-- > 0;)
    {
        const RCPtr<LControlDescriptor>& child = *mControlDescriptors.GetAt(i);
        if (child && child->GetControlName() == controlName.GetString())
            return int32_t(i);
    }
    return -1;
}
}
