#pragma once
// The application's settings manager: the document store, counted. Destroying it closes the
// documents, writing the changed ones.
#include "ZIZizuzorir/Application/Settings/IniFileManagerProxy.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

namespace VX
{
class LIniFileManager : public CIniFileManagerProxy, public LRefCountedObject
{};
}
