#pragma once
// Base classes of an in-process COM server library: the object count that DllCanUnloadNow
// reads, an unknown that can be aggregated (its own non-delegating unknown, and the outer
// unknown its interfaces forward to), and a class factory served from a table of classes.
// Each server library links this code in, so the counts are its own.
#include "Platform/Com/Unknwn.h"

#include <atomic>

class INonDelegatingUnknown
{
public:
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// Counts the library's live objects.
class CBaseObject
{
public:
    CBaseObject();
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();
};

// The reference count and the outer unknown: the aggregating object's, or this object's own
// non-delegating unknown when it stands alone. The last release deletes the object.
class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
    explicit CUnknown(IUnknown* outer);
    ~CUnknown() override = default;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    IUnknown* GetOwner() const { return mOwner; }
    // The non-delegating unknown as an IUnknown: what an aggregating object holds.
    IUnknown* GetInner() { return &mInner; }

protected:
    // AddRefs and hands out an interface of this object.
    HRESULT GetInterface(IUnknown* unknown, void** ppv);

private:
    class Inner final : public IUnknown
    {
    public:
        explicit Inner(CUnknown* object) : mObject(object) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return mObject->NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return mObject->NonDelegatingAddRef(); }
        ULONG Release() override { return mObject->NonDelegatingRelease(); }

    private:
        CUnknown* mObject;
    };

    Inner mInner{this};
    IUnknown* mOwner;
    std::atomic<LONG> mReferences{1};
};

// One creatable class: its name, id and the function that makes an instance for an outer
// unknown (null when it cannot be made).
struct CFactoryTemplate
{
    const WCHAR* mName;
    const CLSID* mClsid;
    CUnknown* (*mCreate)(IUnknown* outer, HRESULT* result);
};

// What DllGetClassObject and DllCanUnloadNow answer for a library's class table.
HRESULT ComServerGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT ComServerCanUnloadNow();
// The library's server locks (IClassFactory::LockServer).
LONG ComServerLocks();
