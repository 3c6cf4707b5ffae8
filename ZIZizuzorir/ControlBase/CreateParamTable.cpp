/*
 * Keeps a control's parameters in an ordered map, and beside all such maps one process-wide list
 * of names, which Create and AddParam feed and RemoveParam leaves alone. Type codes exist only at
 * the interface: entries hold the type's name, translated on the way in and back on the way out
 * through one array.
 */
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"

namespace VX
{
namespace
{
// Indexed by type code, so the order must match the kCreateParam constants: code 2 gives "Real".
const char16_t* const kTypeNames[] = {u"Boolean", u"Integer", u"Real", u"String"};

KnownNames& KnownParamNames()
{
    // Never deleted, so the list remains usable while other static objects are destroyed at exit.
    static KnownNames* names = new KnownNames;
    return *names;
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
        KnownParamNames().Add(name);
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
    KnownParamNames().Add(key);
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
    // An entry added with code 7 has an empty type name, which matches none of the four, so
    // typeCode keeps whatever the caller put there.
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
    // The check also keeps the array index below within its four elements.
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
    return KnownParamNames().List();
}
}
