#include "ZIZizuzorir/ControlBase/CreateParamTable.h"

#include <algorithm>

namespace VX
{
namespace
{
const char16_t* const kTypeNames[] = {u"Boolean", u"Integer", u"Real", u"String"};

Array<StringW>& KnownNames()
{
    static Array<StringW> names;
    return names;
}

bool IsEmptyName(const WCHAR* name)
{
    return name == nullptr || name[0] == 0;
}
}

LCreateParamTable::LCreateParamTable(const ParamMap& params) : mParams(params) {}

RCPtr<LCreateParamTable> LCreateParamTable::Create(const ParamMap& params)
{
    for (const auto& [name, entry] : params)
        AddKnownName(name);
    return RCPtr<LCreateParamTable>(new LCreateParamTable(params));
}

HRESULT LCreateParamTable::AddParam(const WCHAR* name, const StringW& value, int32_t typeCode)
{
    if (IsEmptyName(name))
        return E_INVALIDARG;
    // A code outside the four leaves the type name empty.
    StringW typeName;
    GetTypeName(typeCode, typeName);
    StringW key(name);
    auto found = mParams.find(key);
    if (found != mParams.end())
    {
        found->second = {value, typeName};
        return 1;
    }
    mParams.emplace(key, Entry{value, typeName});
    AddKnownName(key);
    return 0;
}

HRESULT LCreateParamTable::RemoveParam(const WCHAR* name, StringW& value, int32_t& typeCode)
{
    if (IsEmptyName(name))
        return E_INVALIDARG;
    auto found = mParams.find(StringW(name));
    if (found == mParams.end())
        return E_INVALIDARG;
    value = found->second.mValue;
    ParseTypeName(found->second.mTypeName, typeCode);
    mParams.erase(found);
    return 0;
}

bool LCreateParamTable::Lookup(const WCHAR* name, StringW& value) const
{
    if (IsEmptyName(name))
        return false;
    auto found = mParams.find(StringW(name));
    if (found == mParams.end())
        return false;
    value = found->second.mValue;
    return true;
}

HRESULT LCreateParamTable::GetTypeName(int32_t typeCode, StringW& typeName)
{
    if (typeCode < kCreateParamBoolean || typeCode > kCreateParamString)
        return E_FAIL;
    typeName = StringW(kTypeNames[typeCode]);
    return 0;
}

HRESULT LCreateParamTable::ParseTypeName(const StringW& typeName, int32_t& typeCode)
{
    for (int32_t code = kCreateParamBoolean; code <= kCreateParamString; ++code)
    {
        if (typeName == kTypeNames[code])
        {
            typeCode = code;
            return 0;
        }
    }
    return E_INVALIDARG;
}

const Array<StringW>& LCreateParamTable::GetKnownNames()
{
    return KnownNames();
}

void LCreateParamTable::AddKnownName(const StringW& name)
{
    Array<StringW>& names = KnownNames();
    const StringW* begin = names.GetData();
    const StringW* end = begin == nullptr ? nullptr : begin + names.GetCount();
    // Past every name that sorts before it or equals it.
    auto position = static_cast<uint32_t>(std::upper_bound(begin, end, name) - begin);
    if (position > 0 && *names.GetAt(position - 1) == name)
        return;
    names.InsertAt(position, name);
}
}
