// A server library's base classes: the class factory's rules, aggregation, and the counts
// DllCanUnloadNow answers from.
#include "Platform/Com/ComServer.h"

#include <gtest/gtest.h>

namespace
{
constexpr CLSID kThing = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr IID IID_IThing = {0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};

// The protected destructor keeps callers from deleting through the interface: an object ends only
// by its reference count.
class IThing : public IUnknown
{
public:
    virtual int Answer() = 0;

protected:
    ~IThing() = default;
};

// The three IUnknown methods go to the owner, which is the outer object when there is one. What
// the object answers for itself is in NonDelegatingQueryInterface, which the owner reaches through
// the inner unknown.
class Thing : public IThing, public CUnknown
{
public:
    explicit Thing(IUnknown* outer) : CUnknown(outer) {}
    static CUnknown* Create(IUnknown* outer, HRESULT*) { return new Thing(outer); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return GetOwner()->AddRef(); }
    ULONG Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // A null result pointer skips this branch and is left to the base class, from which the
        // test expects E_POINTER.
        if (ppv && riid == IID_IThing)
            return GetInterface(static_cast<IThing*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int Answer() override { return 42; }
};

const CFactoryTemplate kClasses[] = {{u"Thing", &kThing, &Thing::Create}};

// Gives the caller a reference to release: until then the factory counts as an active object and
// the library may not unload.
IClassFactory* Factory()
{
    IClassFactory* factory = nullptr;
    EXPECT_EQ(ComServerGetClassObject(kClasses, 1, kThing, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
}

// An aggregating object: counts what reaches it through the inner object's interfaces.
class Outer : public IUnknown
{
public:
    // Does not add a reference itself: the inner object does so on the interface it hands out, and
    // for IThing that call comes back to AddRef here.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        ++queries;
        return inner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ++references; }
    // Only counts and deletes nothing, since the outer object lives on the test's stack.
    ULONG Release() override { return --references; }
    IUnknown* inner = nullptr;
    int queries = 0;
    ULONG references = 1;
};

TEST(ComServer, TheFactoryServesItsClassesAndTheLibraryCountsItsObjects)
{
    void* none = reinterpret_cast<void*>(1);
    // An interface id stands where the class id belongs, so no entry of the table matches.
    EXPECT_EQ(ComServerGetClassObject(kClasses, 1, IID_IThing, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ComServerGetClassObject(kClasses, 1, kThing, IID_IThing, &none), E_NOINTERFACE);
    EXPECT_EQ(ComServerCanUnloadNow(), S_OK);

    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(ComServerCanUnloadNow(), S_FALSE) << "the factory is an object of the library";
    IThing* thing = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
    // Locked before the factory goes, so that the lock is seen to outlive the factory that took
    // it.
    factory->LockServer(TRUE);
    factory->Release();
    // Only the thing is left: the refused creation above left no object behind, and a lock is not
    // counted as one.
    EXPECT_EQ(CBaseObject::ObjectsActive(), 1);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(thing->QueryInterface(IID_IThing, nullptr), E_POINTER);
    unknown->Release();
    thing->Release();
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    EXPECT_EQ(ComServerCanUnloadNow(), S_FALSE) << "locked";
    EXPECT_EQ(ComServerLocks(), 1);
    // Another factory undoes the lock, as the lock count belongs to the library and not to one
    // factory.
    factory = Factory();
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(ComServerCanUnloadNow(), S_OK);
}

TEST(ComServer, AnAggregatedObjectGivesItsOuterOnlyTheInnerUnknownAndForwardsToIt)
{
    IClassFactory* factory = Factory();
    Outer outer;
    void* object = nullptr;
    // With an outer object only IUnknown may be asked for, since any other interface would forward
    // to the outer and leave it no way to reach the inner object itself.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IThing, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    factory->Release();

    IThing* thing = nullptr;
    // Asks the inner unknown directly, so the outer's query count stays at 0 while its references
    // go from 1 to 2.
    ASSERT_EQ(outer.inner->QueryInterface(IID_IThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(outer.references, 2u) << "the interface's AddRef went to the outer object";
    void* again = nullptr;
    // This path runs from Thing to Outer and back to the inner unknown, and adds a third
    // reference, so two releases are needed to return to 1.
    EXPECT_EQ(thing->QueryInterface(IID_IThing, &again), S_OK);
    EXPECT_EQ(outer.queries, 1) << "asked through the inner object's interface, answered by the outer";
    thing->Release();
    thing->Release();
    EXPECT_EQ(outer.references, 1u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), 1);
    // The inner unknown has its own count, untouched by the interface releases above; dropping its
    // last reference ends the object.
    outer.inner->Release();
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
}
}
