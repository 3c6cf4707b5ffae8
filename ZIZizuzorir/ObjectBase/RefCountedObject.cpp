/*
 * Counts references for shared objects and deletes them at zero. Release separates outside holders
 * from references the object's own members hold, so such a cycle is broken when the last outside
 * holder leaves. Undo and CreateCopy raise until a class overrides them.
 */
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
StringW LRefCountedObject::ToString() const
{
    std::string text = "LRefCountedObject::ToString() not overridden. Returning TypeName: " + TypeName(typeid(*this));
    return StringW(text.c_str());
}

void LRefCountedObject::Undo()
{
    VX_THROW_LOGIC_ERROR("Undo() not implemented for RefCountedObject");
}

LONG LRefCountedObject::AddRef()
{
    return InterlockedIncrement(&mRefCount);
}

LONG LRefCountedObject::Release()
{
    // With a count of 3, of which 2 are internal, external is 1: the internal ones are dropped,
    // the count falls to 1, and the decrement below reaches 0.
    LONG external = ReadAcquire(&mRefCount) - ReadAcquire(&mInternalRefCount);
    // The releasing flag lets only one of several racing last releases drop the internal
    // references; it stays set once they are gone and this release is the final one.
    if (external == 1 && InterlockedCompareExchange(&mReleasing, 1, 0) == 0)
    {
        if (ReadAcquire(&mInternalRefCount) > 0)
            ReleaseInternalReferences();
        // Somebody still holds the object, so a later last release must be able to try again.
        if (ReadAcquire(&mRefCount) != 1)
            InterlockedCompareExchange(&mReleasing, 0, 1);
    }
    LONG count = InterlockedDecrement(&mRefCount);
    if (count == 0)
        delete this;
    return count;
}

HRESULT LRefCountedObject::ReleaseInternalReferences()
{
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

void LRefCountedObject::CreateCopy(RCPtr<LRefCountedObject>&) const
{
    VX_THROW_LOGIC_ERROR("CreateCopy() not implemented for RefCountedObject");
}

void LRefCountedObject::SetUnshareable(bool unshareable)
{
    if (unshareable && GetRefCount() > 1)
        VX_THROW_RUNTIME_ERROR();
    __atomic_store_n(&mShareable, !unshareable, __ATOMIC_RELEASE);
}
}
