#pragma once
// The skin the editor gives a child control it adds or changes, in the application editor's
// children panel and in the child-control page of the control edit dialog alike.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LSkinDescriptor;

// For a chosen skin name, a copy of the registered skin of that class and name (null when none
// is registered). For an empty name a skin of the child's own, "<class>:<control>", owned by
// none, with one look over the first of the named looks by code units, registered or in the skin
// storage; with no such look, an empty look list rather than a look of no base.
RCPtr<LSkinDescriptor> MakeChildSkin(const StringW& className, const StringW& controlName, const StringW& skinName);
}
