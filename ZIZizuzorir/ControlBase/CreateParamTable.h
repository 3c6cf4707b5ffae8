#pragma once
// VX::LCreateParamTable: the create parameters of one control description, named texts with
// the name of their type ("Boolean", "Integer", "Real", "String"). The table stores texts; the
// control that reads a parameter interprets it. Descriptors copied from one another share one
// table, so an edit is seen by all of them. Names compare exactly (UTF-16 code units, no case
// folding). Not locked: used from one thread at a time.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/KnownNames.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <map>

namespace VX
{
constexpr int32_t kCreateParamBoolean = 0;
constexpr int32_t kCreateParamInteger = 1;
constexpr int32_t kCreateParamReal = 2;
constexpr int32_t kCreateParamString = 3;

class LCreateParamTable : public virtual LRefCountedObject
{
public:
    struct Entry
    {
        StringW mValue;
        StringW mTypeName;

        bool operator==(const Entry& other) const { return mValue == other.mValue && mTypeName == other.mTypeName; }
    };
    // Ordered by code units, a prefix first.
    using ParamMap = std::map<StringW, Entry>;

    // Copies the entries; the known names are not touched.
    explicit LCreateParamTable(const ParamMap& params);
    // Adds every name of the map to the known names, then makes a table of the map.
    static RCPtr<LCreateParamTable> Create(const ParamMap& params);

    // Empty name: E_INVALIDARG. Present: value and type name replaced, 1. Absent: inserted and
    // made known, 0. A type code outside 0 to 3 stores an empty type name.
    HRESULT AddParam(const WCHAR* name, const StringW& value, int32_t typeCode);
    // Empty or unknown name: E_INVALIDARG, outs untouched. Otherwise the value copied out, the
    // type code set when the stored type name is one of the four, the entry removed, 0.
    HRESULT RemoveParam(const WCHAR* name, StringW& value, int32_t& typeCode);
    // True and the value copied out when an entry of exactly that name exists.
    bool Lookup(const WCHAR* name, StringW& value) const;

    const ParamMap& GetParams() const { return mParams; }

    // Codes 0 to 3: their names, 0; else E_FAIL, out untouched.
    static HRESULT GetTypeName(int32_t typeCode, StringW& typeName);
    // Exact match of one of the four names: its code, 0; else E_INVALIDARG, out untouched.
    static HRESULT ParseTypeName(const StringW& typeName, int32_t& typeCode);

    // Every name that ever entered a table, sorted by code units, each once; the choices the
    // skin editor offers when a parameter is added. Lives for the whole process; valid until
    // the next name is added.
    static const Array<StringW>& GetKnownNames();

private:
    ParamMap mParams;
};
}
