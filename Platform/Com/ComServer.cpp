/*
 * Serves a library's classes from a table and keeps the counts that decide whether it may unload.
 * A lookup finds the table entry and returns a factory, which calls the entry's create function
 * and queries the new object for the wanted interface. Objects and factories add to one atomic
 * count through CBaseObject, and server locks are counted apart. Each CUnknown starts with one
 * reference, owned by its creator.
 */
#include "Platform/Com/ComServer.h"

#include <new>

namespace
{
std::atomic<LONG> gObjects{0};
std::atomic<LONG> gLocks{0};

// Being a CBaseObject, a factory a host still holds counts as a live object and keeps the library
// from reporting that it can unload.
class ClassFactory final : public IClassFactory, public CBaseObject
{
public:
    explicit ClassFactory(const CFactoryTemplate& entry) : mEntry(entry) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!(riid == IID_IUnknown) && !(riid == IID_IClassFactory))
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override
    {
        LONG left = --mReferences;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // An aggregating caller must ask for IUnknown: it gets the inner object's
    // non-delegating unknown, the only way it can control the inner object's life.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer && !(riid == IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        HRESULT result = S_OK;
        CUnknown* object = mEntry.mCreate(outer, &result);
        // A create function that returns null without setting a failure code is taken to have run
        // out of memory.
        if (!object)
            return FAILED(result) ? result : E_OUTOFMEMORY;
        // The new object holds one reference; the interface handed out takes its own.
        result = object->NonDelegatingQueryInterface(riid, ppv);
        // After a successful query the count goes from 2 to 1, the caller's reference; after a
        // failed one it goes from 1 to 0 and the object is deleted here.
        object->NonDelegatingRelease();
        return result;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            ++gLocks;
        else
            --gLocks;
        return S_OK;
    }

private:
    ~ClassFactory() override = default;
    // Refers into the library's class table, which must outlive the factory.
    const CFactoryTemplate& mEntry;
    std::atomic<LONG> mReferences{1};
};
}

CBaseObject::CBaseObject()
{
    ++gObjects;
}

CBaseObject::~CBaseObject()
{
    --gObjects;
}

LONG CBaseObject::ObjectsActive()
{
    return gObjects.load();
}

// The outer unknown is kept without AddRef: it owns this object, and a counted pointer back would
// keep both alive forever.
CUnknown::CUnknown(IUnknown* outer) : mOwner(outer ? outer : &mInner) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown)
        return GetInterface(&mInner, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(++mReferences);
}

ULONG CUnknown::NonDelegatingRelease()
{
    LONG left = --mReferences;
    if (left == 0)
    {
        // A final release may reach AddRef/Release again while the destructor runs; a
        // count that cannot return to zero keeps that from deleting twice.
        mReferences = 1;
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT CUnknown::GetInterface(IUnknown* unknown, void** ppv)
{
    *ppv = unknown;
    // Counted through the interface handed out, so the reference lands on the object whose Release
    // the caller will reach.
    unknown->AddRef();
    return S_OK;
}

HRESULT ComServerGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < count; ++i)
    {
        if (!(*templates[i].mClsid == clsid))
            continue;
        auto* factory = new (std::nothrow) ClassFactory(templates[i]);
        // The factory is born with one reference, which passes to the caller, so no AddRef
        // follows.
        if (!factory)
            return E_OUTOFMEMORY;
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServerCanUnloadNow()
{
    return gObjects.load() == 0 && gLocks.load() == 0 ? S_OK : S_FALSE;
}

LONG ComServerLocks()
{
    return gLocks.load();
}
