/*
 * Turns the current port layout into KS filter factories. CreateMidiFilters reads the layout from
 * the port hub, plans the filters and then, under the device mutex, either enables a factory that
 * is still there or makes a new one. A new MidiFilterFactory owns its descriptor and pin array,
 * and is itself handed to the KS factory's object bag, which frees it with that factory.
 * FromFactory and FromFilter lead back from KS objects to it through the factory's context.
 */
#include "Streaming/MidiFilter/MidiFilterFactory.h"

#include "Streaming/Common/PoolObject.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/WaveFilter/FactoryInterfaceKey.h"
#include "Streaming/MidiFilter/MidiFilterDescriptors.h"

namespace
{
// One filter per port at most: a layout lists few ports.
constexpr ULONG kMaxMidiFilters = 64;
// The factory goes when its device stops (a create-item flag of KsCreateFilterFactory).
constexpr ULONG KSCREATE_ITEM_FREEONSTOP = 0x00000008;

// Takes a PVOID so that the object bag can call it as its free routine; failure paths call it
// directly while the bag does not own the object yet.
void FreeFactory(PVOID factory)
{
    PoolDelete(static_cast<MidiFilterFactory*>(factory), MidiFilterFactory::kTag);
}

// The device's factory of the planned filter, kept over a stop while a filter of the device
// was open; null when there is none. Under the device mutex.
MidiFilterFactory* KeptFactory(PKSDEVICE device, const MidiFilterPlan& plan)
{
    for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(device); factory;
         factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
    {
        MidiFilterFactory* midi = MidiFilterFactory::FromFactory(factory);
        // All three values must match: a factory for output 0 alone does not serve a plan that
        // pairs output 0 with input 0.
        if (midi && midi->Kind == plan.Kind && midi->InputIndex == plan.InputIndex &&
            midi->OutputIndex == plan.OutputIndex)
            return midi;
    }
    return nullptr;
}
}

MidiFilterFactory::MidiFilterFactory(const MidiFilterPlan& plan)
    : InputIndex(plan.InputIndex), OutputIndex(plan.OutputIndex), Kind(plan.Kind)
{
}

MidiFilterFactory::~MidiFilterFactory()
{
    // Either block may be null here when BuildDescriptor failed halfway.
    if (Pins)
        ExFreePoolWithTag(Pins, kTag);
    if (Descriptor)
        ExFreePoolWithTag(Descriptor, kTag);
}

MidiFilterFactory* MidiFilterFactory::FromFactory(PKSFILTERFACTORY factory)
{
    const KSFILTER_DESCRIPTOR* descriptor = factory ? factory->FilterDescriptor : nullptr;
    // Another kind of factory may keep something else in its context, so the GUID is compared by
    // value before the cast.
    if (!descriptor || !descriptor->ReferenceGuid ||
        *descriptor->ReferenceGuid != *MidiFilterDescriptorTemplate.ReferenceGuid)
        return nullptr;
    return static_cast<MidiFilterFactory*>(factory->Context);
}

MidiFilterFactory* MidiFilterFactory::FromFilter(PKSFILTER filter)
{
    // No GUID test is made here, so the filter must come from a MIDI factory.
    PKSFILTERFACTORY factory = KsFilterGetParentFilterFactory(filter);
    return factory ? static_cast<MidiFilterFactory*>(factory->Context) : nullptr;
}

bool MidiFilterFactory::BuildDescriptor()
{
    const MidiFilterShape& shape = MidiFilterShapeOf(Kind);
    Descriptor = static_cast<KSFILTER_DESCRIPTOR*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof *Descriptor, kTag));
    Pins = static_cast<KSPIN_DESCRIPTOR_EX*>(
        ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(KSPIN_DESCRIPTOR_EX) * shape.PinCount, kTag));
    // Nothing is freed on failure: the caller deletes the object, and its destructor returns
    // whichever block was allocated.
    if (!Descriptor || !Pins)
        return false;
    PinCount = shape.PinCount;
    // The shape lists pointers to templates, but KS walks one contiguous array, so the templates
    // are copied side by side.
    for (ULONG i = 0; i < PinCount; ++i)
        Pins[i] = *shape.Pins[i];
    *Descriptor = MidiFilterDescriptorTemplate;
    Descriptor->PinDescriptorsCount = PinCount;
    Descriptor->PinDescriptors = Pins;
    Descriptor->CategoriesCount = shape.CategoryCount;
    Descriptor->Categories = shape.Categories;
    Descriptor->NodeDescriptorsCount = shape.NodeCount;
    Descriptor->NodeDescriptors = shape.Nodes;
    Descriptor->ConnectionsCount = shape.ConnectionCount;
    Descriptor->Connections = shape.Connections;
    return true;
}

HRESULT CreateMidiFilterFactory(DeviceContext* device, const MidiLayout& layout, const MidiFilterPlan& plan)
{
    if (plan.InputIndex < 0 && plan.OutputIndex < 0)
        return E_FAIL;
    auto* made = PoolNew<MidiFilterFactory>(MidiFilterFactory::kTag, plan);
    if (!made || !made->BuildDescriptor())
    {
        FreeFactory(made);
        return E_FAIL;
    }
    WCHAR reference[kMidiReferenceChars];
    MidiFilterReference(MidiFilterName(layout, plan), plan.Kind, reference);
    PKSFILTERFACTORY factory = nullptr;
    if (!NT_SUCCESS(KsCreateFilterFactory(device->FunctionalDevice(), made->Descriptor, reference, nullptr,
                                          KSCREATE_ITEM_FREEONSTOP, nullptr, nullptr, &factory)))
    {
        FreeFactory(made);
        return E_FAIL;
    }
    made->Factory = factory;
    // The values are written before the interfaces are turned on, so that whoever is told of an
    // interface finds them in place.
    if (!NT_SUCCESS(WriteFactoryInterfaceValues(factory, MidiFilterName(layout, plan))) ||
        !NT_SUCCESS(KsAddItemToObjectBag(factory->Bag, made, FreeFactory)))
    {
        // The KS factory goes first because its descriptor belongs to made. The bag does not own
        // made at this point, so it is freed by hand.
        KsDeleteFilterFactory(factory);
        FreeFactory(made);
        return E_FAIL;
    }
    factory->Context = made;
    if (!NT_SUCCESS(KsFilterFactorySetDeviceClassesState(factory, TRUE)))
    {
        // The bag owns made by now and frees it with the factory; calling FreeFactory here as well
        // would free it twice.
        KsDeleteFilterFactory(factory);
        return E_FAIL;
    }
    made->Enabled = 1;
    return S_OK;
}

void CreateMidiFilters(DeviceContext* device)
{
    auto* hub = static_cast<MidiPortHub*>(device->MidiPorts());
    if (!hub)
        return;
    MidiLayout layout;
    hub->GetLayout(&layout);
    MidiFilterPlan plans[kMaxMidiFilters];
    // The count can exceed the array: for 70 planned filters 64 are written and 70 is returned,
    // hence the second bound in the loop.
    ULONG count = PlanMidiFilters(layout, plans, kMaxMidiFilters);
    PKSDEVICE ks = *device->Holder();
    KsAcquireDevice(ks);
    // A filter that cannot be made is passed over, and the loop goes on with the next plan.
    for (ULONG i = 0; i < count && i < kMaxMidiFilters; ++i)
    {
        // A kept factory serves again rather than a second one under the same name.
        if (MidiFilterFactory* kept = KeptFactory(ks, plans[i]))
            KsFilterFactorySetDeviceClassesState(kept->Factory, TRUE);
        else
            CreateMidiFilterFactory(device, layout, plans[i]);
    }
    KsReleaseDevice(ks);
}
