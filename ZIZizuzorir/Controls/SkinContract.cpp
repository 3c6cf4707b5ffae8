/*
 * Resolves skin parts by walking child names down from an owner control, binds those a contract
 * lists, and keeps a process-wide list pairing create functions with contracts. Binding goes
 * through the same lookup as a plain search, then tests the class before a part is stored in the
 * owner.
 */
#include "ZIZizuzorir/Controls/SkinContract.h"

#include "ZIZizuzorir/System/DebugStream.h"

#include <algorithm>

namespace VX
{
namespace
{
std::vector<RegisteredSkinContract>& Registry()
{
    // Being local to the function, the list is built on first use, so registrations made during
    // static initialisation find it ready.
    static std::vector<RegisteredSkinContract> contracts;
    return contracts;
}
}

RCPtr<LControl> FindSkinPart(LControl& owner, const SkinPart& part)
{
    StringArrayT names = StringW(part.path).Split(u"/");
    RCPtr<LControl> control(&owner);
    for (uint32_t i = 0; control && i < names.GetCount(); ++i)
    {
        const StringW& name = *names.GetAt(i);
        bool last = i + 1 == names.GetCount();
        // Only the last name of a page path may be created; a missing holder on the way still ends
        // the walk with null.
        control = part.page && last ? control->GetOrCreateChildControl(name) : control->GetChildControl(name);
    }
    return control;
}

HRESULT BindSkinParts(LControl& owner, const SkinContract& contract, StringW* missing)
{
    for (const SkinPart& part : contract.parts)
    {
        RCPtr<LControl> control = FindSkinPart(owner, part);
        // The class test must come before bind, whose cast would otherwise store null in the
        // owner.
        if (!control || !part.isOfClass(*control))
        {
            DebugOutput::Stream() << contract.className << " \"" << owner.GetName().ToNarrow().GetString()
                                  << "\": its skin has no " << part.className << " \""
                                  << StringW(part.path).ToNarrow().GetString() << "\"" << std::endl;
            if (missing)
                *missing = StringW(part.path);
            return E_FAIL;
        }
        if (part.bind)
            part.bind(owner, control);
    }
    return S_OK;
}

void RegisterSkinContract(ControlCreateFunction create, const SkinContract& contract)
{
    UnregisterSkinContract(create);
    // Only the address is kept, so the contract must outlive its registration.
    Registry().push_back({create, &contract});
}

void UnregisterSkinContract(ControlCreateFunction create)
{
    std::vector<RegisteredSkinContract>& contracts = Registry();
    contracts.erase(std::remove_if(contracts.begin(), contracts.end(),
                                   [create](const RegisteredSkinContract& entry) { return entry.create == create; }),
                    contracts.end());
}

const std::vector<RegisteredSkinContract>& RegisteredSkinContracts()
{
    return Registry();
}
}
