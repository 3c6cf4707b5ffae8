/*
 * Registers the type names row by row and stops at the first negative result, which raises;
 * nothing here undoes the names already registered by then.
 */
#include "ZIZizuzorir/ControlBase/ControlTypeRows.h"

#include "ZIZizuzorir/ObjectBase/Exception.h"

namespace VX
{
void RegisterControlTypes(LControlFactory& factory, const std::vector<ControlTypeRow>& rows, StringArrayT& classNames)
{
    for (const ControlTypeRow& row : rows)
    {
        for (const WCHAR* typeName : row.typeNames)
        {
            HRESULT result =
                factory.RegisterControlCreateFunction(StringW(typeName), row.create, StringW(row.className));
            // Only negative results raise, so a positive one such as S_FALSE lets the loop
            // continue.
            if (result < 0)
                Detail::RaiseFailedResult(result, VX_RAISING_SITE);
        }
        if (row.frameworkClass)
            classNames.Add(StringW(row.className));
    }
}
}
