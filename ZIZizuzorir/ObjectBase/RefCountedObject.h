#pragma once
// Counted objects and the handles that own them.
//
// Every shared object derives (virtually, so one count exists however many counted bases a
// class has) from LRefCountedObject and is owned through RCPtr (write access) or ConstRCPtr
// (read access) handles. Each handle holds one reference; the object is deleted when the last
// one goes.
//
// Copy on write: a writer that needs an object to itself makes sure it is the only holder and
// marks the object unshareable; while the mark stays, every further handle that takes hold of
// it gets a private copy (CreateCopy) instead. Marking it shareable again lets handles share it.
//
// Counts change atomically, so handles to one object may live on different threads; one
// handle object is used by one thread at a time.
#include "Platform/Base/Interlocked.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/ObjectBase/TypeName.h"
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

#include <cstddef>
#include <type_traits>

namespace VX
{
template <class T>
class RCPtr;

class IStringable
{
public:
    virtual ~IStringable() = default;
    // The object's text, for logs and lists.
    virtual StringW ToString() const = 0;
};

class IUndoable : public IStringable
{
public:
    virtual void Undo() = 0;
};

class LRefCountedObject : public IUndoable
{
public:
    LRefCountedObject() = default;
    // A copy is a new object: no holders, shareable.
    LRefCountedObject(const LRefCountedObject&) {}
    LRefCountedObject& operator=(const LRefCountedObject&) { return *this; }

    // Unless a class overrides it: "LRefCountedObject::ToString() not overridden. Returning
    // TypeName: " and the object's run-time type name.
    StringW ToString() const override;
    // Raises a logic error unless a class overrides it.
    void Undo() override;
    // The new count.
    virtual LONG AddRef();
    // The new count; the object is deleted when it reaches 0. The last release from outside
    // (count minus internal references = 1) first lets the object drop the references its
    // own members hold on it, once.
    virtual LONG Release();
    // Drops the references the object's members hold on it; 0 when none is left and only the
    // caller's reference remains, else E_FAIL.
    virtual HRESULT ReleaseInternalReferences();
    // A new object of the same class with the same content, not yet held. Raises a logic error
    // unless a class that can be marked unshareable overrides it.
    virtual void CreateCopy(RCPtr<LRefCountedObject>& copy) const;
    ~LRefCountedObject() override = default;

    // Marking unshareable raises a runtime error (and changes nothing) while more than one
    // reference is held; marking shareable always works.
    void SetUnshareable(bool unshareable);
    bool IsShareable() const { return __atomic_load_n(&mShareable, __ATOMIC_ACQUIRE); }
    LONG GetRefCount() const { return ReadAcquire(&mRefCount); }

protected:
    // For members that hold a reference back to their own object (a client's registrations):
    // raise when such a reference is taken, lower when it is dropped.
    void AddInternalReference() { InterlockedIncrement(&mInternalRefCount); }
    void DropInternalReference() { InterlockedDecrement(&mInternalRefCount); }
    LONG GetInternalRefCount() const { return ReadAcquire(&mInternalRefCount); }

private:
    volatile LONG mRefCount = 0;
    volatile LONG mInternalRefCount = 0;
    volatile LONG mReleasing = 0; // 1 while a last outside release drops the internal ones
    bool mShareable = true;
};

template <class T>
class ConstRCPtr
{
    template <class U>
    friend class ConstRCPtr;

public:
    ConstRCPtr() noexcept = default;
    ConstRCPtr(std::nullptr_t) noexcept {}
    ConstRCPtr(T* object) : mObject(object) { Unshare(); }
    ConstRCPtr(const ConstRCPtr& other) : mObject(other.mObject) { Unshare(); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstRCPtr(const ConstRCPtr<U>& other) : mObject(other.mObject)
    {
        Unshare();
    }
    // Moving passes the one reference on: nobody new takes hold, so nothing is copied.
    ConstRCPtr(ConstRCPtr&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
    ~ConstRCPtr()
    {
        if (mObject)
            Base(mObject)->Release();
    }

    ConstRCPtr& operator=(const ConstRCPtr& other) { return Assign(other.mObject); }
    ConstRCPtr& operator=(T* object) { return Assign(object); }
    ConstRCPtr& operator=(std::nullptr_t) { return Assign(nullptr); }
    ConstRCPtr& operator=(ConstRCPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = mObject;
            mObject = other.mObject;
            other.mObject = nullptr;
            if (old)
                Base(old)->Release();
        }
        return *this;
    }

    const T* Get() const { return mObject; }
    const T* operator->() const { return mObject; }
    const T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    bool IsNull() const { return mObject == nullptr; }
    // The object's text; empty for a null handle. (Defined with the string class.)
    StringW ToString() const;

    // Null unless the object is a T.
    template <class U>
    static ConstRCPtr Downcast(const ConstRCPtr<U>& other)
    {
        return ConstRCPtr(dynamic_cast<T*>(other.mObject));
    }

    friend bool operator==(const ConstRCPtr& a, const ConstRCPtr& b) { return a.mObject == b.mObject; }
    friend bool operator==(const ConstRCPtr& a, std::nullptr_t) { return a.mObject == nullptr; }

protected:
    // The take step, run whenever the handle starts to hold an object: one reference more,
    // and a private copy instead when the object is unshareable and somebody else holds it.
    void Unshare();

    // Stores and takes the new object before releasing the old one, so that an object reached
    // only through the old one (its child) survives the assignment.
    ConstRCPtr& Assign(T* object)
    {
        if (object == mObject)
            return *this;
        T* old = mObject;
        mObject = object;
        Unshare();
        if (old)
            Base(old)->Release();
        return *this;
    }

    static LRefCountedObject* Base(T* object) { return object; }

    T* mObject = nullptr;
};

template <class T>
class RCPtr : public ConstRCPtr<T>
{
public:
    RCPtr() noexcept = default;
    RCPtr(std::nullptr_t) noexcept {}
    RCPtr(T* object) : ConstRCPtr<T>(object) {}
    RCPtr(const RCPtr& other) : ConstRCPtr<T>(other) {}
    RCPtr(RCPtr&& other) noexcept : ConstRCPtr<T>(std::move(other)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RCPtr(const RCPtr<U>& other) : ConstRCPtr<T>(other.Get())
    {
    }

    RCPtr& operator=(const RCPtr& other)
    {
        this->Assign(other.mObject);
        return *this;
    }
    RCPtr& operator=(RCPtr&& other) noexcept
    {
        ConstRCPtr<T>::operator=(std::move(other));
        return *this;
    }
    RCPtr& operator=(T* object)
    {
        this->Assign(object);
        return *this;
    }
    RCPtr& operator=(std::nullptr_t)
    {
        this->Assign(nullptr);
        return *this;
    }

    T* Get() const { return this->mObject; }
    T* operator->() const { return this->mObject; }
    T& operator*() const { return *this->mObject; }

    // Null unless the object is a T.
    template <class U>
    static RCPtr Downcast(const RCPtr<U>& other)
    {
        return RCPtr(dynamic_cast<T*>(other.Get()));
    }
};

template <class T>
void ConstRCPtr<T>::Unshare()
{
    if (!mObject)
        return;
    LRefCountedObject* object = Base(mObject);
    object->AddRef();
    if (object->IsShareable() || object->GetRefCount() <= 1)
        return;
    {
        RCPtr<LRefCountedObject> copy;
        object->CreateCopy(copy);
        ConstRCPtr<T> cast(dynamic_cast<T*>(copy.Get()));
        if (cast.mObject != mObject)
        {
            mObject = cast.mObject;
            Unshare();
            object->Release();
        }
    }
    if (!mObject)
        VX_THROW_LOGIC_ERROR(TypeName(typeid(T)));
}
}
