#pragma once
// VX::IAppSkinSwitch: what the skin editor asks of the running application to change its skin.
// The application object implements it; the editor's panels reach it only through this.
#include "Platform/Base/WinDef.h"

namespace VX
{
class IAppSkinSwitch
{
public:
    // Makes the skin the running application's: its windows rebuilt, the index saved as the
    // user's "CurrentSkinIndex". 0; E_INVALIDARG, nothing changed, outside the skins.
    virtual HRESULT SetSkin(int32_t index) = 0;
    // Saves the index as the user's "CurrentSkinIndex" without switching; nothing when the
    // application has no user settings.
    virtual void SaveSkinIndex(int32_t index) = 0;

protected:
    ~IAppSkinSwitch() = default;
};
}
