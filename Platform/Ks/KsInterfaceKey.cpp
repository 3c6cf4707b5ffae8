/*
 * Turns a device interface link into a registry path and opens the key there, and makes the link
 * text for a filter factory's first category. The link is built once under the device mutex and
 * kept in the factory's state, so the string handed out stays valid as long as the factory. A
 * driver can pass that string straight to the key opener, which parses the link again and needs no
 * factory.
 */
#include "Platform/Ks/KsInterfaceKey.h"

#include "Platform/Ks/KsInternal.h"

namespace
{
constexpr char16_t kDeviceClasses[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr size_t kGuidCharacters = 38;

// The key of link "\\?\<instance>#{category}[\<reference>]":
// "{category}\##?#<instance>#{category}\#[<reference>]\Device Parameters".
bool InterfaceKeyPath(const std::u16string& link, std::u16string* key)
{
    // In the literal each backslash is doubled, so the four characters compared are \\?\.
    if (link.size() < 4 || link.compare(0, 4, u"\\\\?\\") != 0)
        return false;
    // The instance part contains # itself, so the category is found from the right. With #{ at
    // index 30, the brace opens at 31, the closing one must be at 68, and a reference can start at
    // 69.
    size_t guid = link.rfind(u"#{");
    if (guid == std::u16string::npos || guid + 1 + kGuidCharacters > link.size() ||
        link[guid + kGuidCharacters] != u'}')
        return false;
    std::u16string category = link.substr(guid + 1, kGuidCharacters);
    size_t end = guid + 1 + kGuidCharacters;
    std::u16string reference;
    if (end < link.size())
    {
        if (link[end] != u'\\')
            return false;
        reference = link.substr(end + 1);
    }
    std::u16string device = u"##?#" + link.substr(4, end - 4);
    *key = kDeviceClasses + category + u"\\" + device + u"\\#" + reference + u"\\Device Parameters";
    // A backslash within the reference would add a key level of its own, so such a link is
    // refused.
    return reference.find(u'\\') == std::u16string::npos;
}
}

PUNICODE_STRING KsFilterFactoryGetSymbolicLink(PKSFILTERFACTORY factory)
{
    KsFactoryState* state = StateOf(factory);
    const KSFILTER_DESCRIPTOR* descriptor = factory->FilterDescriptor;
    if (!descriptor || descriptor->CategoriesCount == 0)
        return nullptr;
    KsAcquireDevice(&state->Device->Public);
    if (state->SymbolicLink.empty())
    {
        std::string path = KsInterfacePath(state, descriptor->Categories[0]);
        state->SymbolicLink.assign(path.begin(), path.end());
        USHORT bytes = static_cast<USHORT>(state->SymbolicLink.size() * sizeof(WCHAR));
        // The string points into SymbolicLink's own buffer, so that text must not change once this
        // is set.
        state->SymbolicLinkString = {bytes, bytes, state->SymbolicLink.data()};
    }
    KsReleaseDevice(&state->Device->Public);
    return &state->SymbolicLinkString;
}

NTSTATUS IoOpenDeviceInterfaceRegistryKey(PUNICODE_STRING symbolicLinkName, ACCESS_MASK desiredAccess,
                                          PHANDLE deviceInterfaceKey)
{
    if (!symbolicLinkName || !symbolicLinkName->Buffer || !deviceInterfaceKey)
        return STATUS_INVALID_PARAMETER;
    std::u16string link(symbolicLinkName->Buffer, symbolicLinkName->Length / sizeof(WCHAR));
    std::u16string path;
    if (!InterfaceKeyPath(link, &path))
        return STATUS_OBJECT_NAME_INVALID;
    UNICODE_STRING name = {static_cast<USHORT>(path.size() * sizeof(WCHAR)),
                           static_cast<USHORT>(path.size() * sizeof(WCHAR)), path.data()};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    return ZwCreateKey(deviceInterfaceKey, desiredAccess, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr);
}
