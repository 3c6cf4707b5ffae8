#pragma once
// Fontconfig started as the calling user's own: it reads a user's configuration, fonts and cache
// below HOME and the XDG folders the environment names, and a root program handed a member's
// (`sudo -E`) would read what the member wrote there, a FIFO in a configuration's place holding
// it for good. Where those folders are not the caller's own, fontconfig leaves them all alone.
// For the libraries that link fontconfig; before their first use of it.
#include "Platform/Access/AccessGroup.h"

#include <fontconfig/fontconfig.h>

namespace Platform
{
inline bool StartOwnFontconfig()
{
    FcConfigEnableHome(UserFoldersAreOwn() ? FcTrue : FcFalse);
    return FcInit();
}
}
