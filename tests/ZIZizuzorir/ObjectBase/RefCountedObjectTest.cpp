/*
 * Checks how RCPtr and ConstRCPtr handles drive the count kept in an LRefCountedObject, up to its
 * destruction. A second handle normally shares the object, but when the object is marked
 * unshareable it takes a copy made by CreateCopy. The probe classes report their end by
 * incrementing an int that the test fixture owns. References an object holds to itself are counted
 * too, and it is asked to give them up once no others remain.
 */
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Probes
{
// A counted object that reports its destruction and can be copied, so that copy on write
// shows.
class LProbe : public virtual VX::LRefCountedObject
{
public:
    LProbe(int value, int* destroyed) : value(value), destroyed(destroyed) {}
    ~LProbe() override { ++*destroyed; }

    // The implicit copy constructor also copies the child handle and the destroyed pointer, so the
    // end of a copy counts on the same int as the end of its source.
    void CreateCopy(VX::RCPtr<VX::LRefCountedObject>& copy) const override { copy = new LProbe(*this); }

    int value;
    int* destroyed;
    VX::RCPtr<LProbe> child;
};

class LOther : public virtual VX::LRefCountedObject
{};

// Copies itself as a different class: handles to it cannot take a private copy.
class LBadCopy : public virtual VX::LRefCountedObject
{
public:
    void CreateCopy(VX::RCPtr<VX::LRefCountedObject>& copy) const override { copy = new LOther; }
};

// Holds a handle back to itself (an internal reference) until its last outside handle goes.
class LSelfHolder : public virtual VX::LRefCountedObject
{
public:
    explicit LSelfHolder(int* destroyed) : destroyed(destroyed) {}
    ~LSelfHolder() override { ++*destroyed; }

    // The handle takes its reference first, then AddInternalReference marks it as the object's
    // own. Marking does not raise the count: with one outside handle GetRefCount gives 2, not 3.
    void HoldSelf()
    {
        self = this;
        AddInternalReference();
    }

    // The mark is withdrawn while the handle still holds the reference it stands for. Without a
    // prior HoldSelf both steps are skipped.
    HRESULT ReleaseInternalReferences() override
    {
        ++internalReleases;
        if (self)
        {
            DropInternalReference();
            self = nullptr;
        }
        return LRefCountedObject::ReleaseInternalReferences();
    }

    int* destroyed;
    int internalReleases = 0;
    VX::RCPtr<LSelfHolder> self;
};
}

namespace
{
using Probes::LProbe;

struct RefCountedObjectTest : testing::Test
{
    // Each test gets a new fixture, so this starts at zero, and it outlives the handles local to
    // the test body.
    int destroyed = 0;
};

TEST_F(RefCountedObjectTest, HandlesCountHoldersAndDestroyOnce)
{
    auto* probe = new LProbe(7, &destroyed);
    EXPECT_EQ(probe->GetRefCount(), 0);
    {
        VX::RCPtr<LProbe> first(probe);
        EXPECT_EQ(probe->GetRefCount(), 1);
        {
            VX::ConstRCPtr<LProbe> second = first;
            EXPECT_EQ(second.Get(), probe);
            EXPECT_EQ(probe->GetRefCount(), 2);
        }
        EXPECT_EQ(probe->GetRefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefCountedObjectTest, AssigningTheHeldObjectChangesNoCount)
{
    VX::RCPtr<LProbe> handle(new LProbe(1, &destroyed));
    VX::RCPtr<LProbe>& same = handle;
    // Both assignments name the object already held. Releasing it before taking it again would
    // drop the count from 1 to 0 and destroy it.
    handle = same;
    handle = handle.Get();
    EXPECT_EQ(handle->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(RefCountedObjectTest, AssignmentTakesTheNewObjectBeforeReleasingTheOld)
{
    VX::RCPtr<LProbe> handle(new LProbe(1, &destroyed));
    handle->child = new LProbe(2, &destroyed);
    // The child is reached only through the parent, whose last reference this handle holds.
    handle = handle->child.Get();
    // Taking the child first brings its count to 2; the parent's end then drops the parent's child
    // handle, which leaves 1. Only the parent is destroyed.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(handle->value, 2);
    EXPECT_EQ(handle->GetRefCount(), 1);
}

TEST_F(RefCountedObjectTest, UnshareableObjectIsCopiedForASecondHandle)
{
    VX::RCPtr<LProbe> first(new LProbe(5, &destroyed));
    first->SetUnshareable(true);

    VX::ConstRCPtr<LProbe> copied = first;
    VX::RCPtr<LProbe> assigned;
    assigned = first;

    // Copy construction and assignment each get their own copy, which makes three objects with a
    // count of 1. The copies start out shareable: the mark does not travel with the value.
    EXPECT_NE(copied.Get(), first.Get());
    EXPECT_NE(assigned.Get(), first.Get());
    EXPECT_NE(assigned.Get(), copied.Get());
    EXPECT_EQ(copied->value, 5);
    EXPECT_EQ(assigned->value, 5);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(copied->GetRefCount(), 1);
    EXPECT_TRUE(copied->IsShareable());

    // Shareable again: handles share it again.
    first->SetUnshareable(false);
    VX::ConstRCPtr<LProbe> shared = first;
    EXPECT_EQ(shared.Get(), first.Get());
    EXPECT_EQ(first->GetRefCount(), 2);
}

TEST_F(RefCountedObjectTest, MovingAnUnshareableHandleKeepsTheObject)
{
    VX::RCPtr<LProbe> first(new LProbe(5, &destroyed));
    first->SetUnshareable(true);
    LProbe* object = first.Get();
    // A move hands over the one reference, so no second holder arises to force a copy.
    VX::RCPtr<LProbe> moved = std::move(first);
    EXPECT_EQ(moved.Get(), object);
    EXPECT_EQ(object->GetRefCount(), 1);
}

// An object with two holders cannot become unshareable, since its handles share it already. The
// call raises without leaving the mark set, and clearing the mark is still allowed with three
// holders.
TEST_F(RefCountedObjectTest, MarkingASharedObjectUnshareableRaisesAndLeavesItShareable)
{
    VX::RCPtr<LProbe> first(new LProbe(1, &destroyed));
    VX::RCPtr<LProbe> second = first;
    try
    {
        first->SetUnshareable(true);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()).rfind("Runtime Error : VX::LRefCountedObject::SetUnshareable : ", 0), 0u)
            << error.what();
    }
    EXPECT_TRUE(first->IsShareable());
    VX::RCPtr<LProbe> third = first;
    EXPECT_EQ(third.Get(), first.Get());
    EXPECT_NO_THROW(first->SetUnshareable(false));
}

TEST_F(RefCountedObjectTest, MethodsNotOverriddenRaiseLogicErrors)
{
    VX::RCPtr<Probes::LOther> object(new Probes::LOther);
    VX::RCPtr<VX::LRefCountedObject> copy;
    struct Case
    {
        std::function<void()> call;
        std::string start;
        // clang-format off
    } cases[] = {
        {[&] { object->Undo(); }, "Logic Error : Undo() not implemented for RefCountedObject : VX::LRefCountedObject::Undo : "},
        {[&] { object->CreateCopy(copy); },
         "Logic Error : CreateCopy() not implemented for RefCountedObject : VX::LRefCountedObject::CreateCopy : "},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << "no exception for " << c.start;
        }
        catch (const std::logic_error& error)
        {
            EXPECT_EQ(std::string(error.what()).rfind(c.start, 0), 0u) << error.what();
        }
    }
}

// The copy LBadCopy makes is an LOther, which the handle cannot hold, so Unshare raises with the
// handle's type name as the message. The source keeps its count of 1.
TEST_F(RefCountedObjectTest, CopyOfAnotherClassRaisesWithTheHandlesTypeName)
{
    VX::RCPtr<Probes::LBadCopy> first(new Probes::LBadCopy);
    first->SetUnshareable(true);
    try
    {
        VX::ConstRCPtr<Probes::LBadCopy> second = first;
        FAIL() << "no exception";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_EQ(std::string(error.what())
                      .rfind("Logic Error : Probes::LBadCopy : "
                             "VX::ConstRCPtr<Probes::LBadCopy>::Unshare : ",
                             0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(first->GetRefCount(), 1);
}

// The count of 2 is one outside handle plus the self reference. Releasing another goes from 3 to 2
// and asks for nothing; releasing outside leaves just the internal reference, so the object is
// asked to drop it and is destroyed.
TEST_F(RefCountedObjectTest, LastOutsideReleaseDropsInternalReferencesOnce)
{
    auto* holder = new Probes::LSelfHolder(&destroyed);
    {
        VX::RCPtr<Probes::LSelfHolder> outside(holder);
        holder->HoldSelf();
        EXPECT_EQ(holder->GetRefCount(), 2);
        {
            VX::RCPtr<Probes::LSelfHolder> another = outside;
        }
        EXPECT_EQ(holder->internalReleases, 0);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefCountedObjectTest, InternalReleaseRunsOnceEvenWhenItLeavesTheObjectHeld)
{
    // The object keeps its self reference on the first request, so the last outside release
    // does not destroy it; releasing its internal references is not tried again.
    class LStubborn : public Probes::LSelfHolder
    {
    public:
        using LSelfHolder::LSelfHolder;
        HRESULT ReleaseInternalReferences() override
        {
            ++internalReleases;
            return E_FAIL;
        }
        void Drop()
        {
            DropInternalReference();
            self = nullptr;
        }
    };
    auto* stubborn = new LStubborn(&destroyed);
    {
        VX::RCPtr<LStubborn> outside(stubborn);
        stubborn->HoldSelf();
    }
    // The raw pointer is still valid here because the self reference keeps the object alive.
    EXPECT_EQ(stubborn->internalReleases, 1);
    EXPECT_EQ(stubborn->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    // Clearing the last handle destroys the object inside Drop, so stubborn must not be used
    // afterwards.
    stubborn->Drop();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefCountedObjectTest, DowncastGivesTheObjectOnlyWhenItIsOfThatClass)
{
    VX::RCPtr<VX::LRefCountedObject> base(new LProbe(3, &destroyed));
    VX::RCPtr<LProbe> probe = VX::RCPtr<LProbe>::Downcast(base);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->value, 3);
    // A successful downcast is a further holder; a wrong class or an empty source gives an empty
    // handle.
    EXPECT_EQ(base->GetRefCount(), 2);
    EXPECT_FALSE(VX::RCPtr<Probes::LOther>::Downcast(base));
    EXPECT_FALSE(VX::RCPtr<LProbe>::Downcast(VX::RCPtr<VX::LRefCountedObject>()));
}

TEST_F(RefCountedObjectTest, AdaptersMakePlainValuesCounted)
{
    auto number = VX::LHolder<double>::Create();
    EXPECT_EQ(number->Value(), 0.0);
    number->Value() = 2.5;
    VX::ConstRCPtr<VX::LHolder<double>> reader = number;
    EXPECT_EQ(reader->Value(), 2.5);

    struct Settings
    {
        int rate = 48000;
    };
    VX::RCPtr<VX::LWrapper<Settings>> wrapped(new VX::LWrapper<Settings>);
    EXPECT_EQ(wrapped->rate, 48000);

    VX::RCPtr<LProbe> tag(new LProbe(9, &destroyed));
    {
        VX::RCPtr<VX::LTaggableObject> item(new VX::LTaggableObject);
        item->SetTag(tag);
        // The tag is held by a counted handle: 1 for tag and 1 for the item, back to 1 once the
        // item is destroyed.
        EXPECT_EQ(tag->GetRefCount(), 2);
    }
    EXPECT_EQ(tag->GetRefCount(), 1);
}

TEST_F(RefCountedObjectTest, DefaultTextNamesTheRunTimeType)
{
    VX::RCPtr<LProbe> probe(new LProbe(1, &destroyed));
    VX::StringW text = probe.ToString();
    EXPECT_STREQ(text.ToNarrow().GetString(),
                 "LRefCountedObject::ToString() not overridden. Returning TypeName: Probes::LProbe");
    // An empty handle answers with empty text instead of reaching for an object.
    EXPECT_TRUE(VX::RCPtr<LProbe>().ToString().IsEmpty());
}
}
