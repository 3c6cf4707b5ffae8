/*
 * Finds the editor's own skin through the application's control factory, makes controls from it,
 * and tells the editor's records and descriptors apart from the author's. The lookups build on
 * each other: the factory, its application description, then the skin of the fixed name, with null
 * passed on from a missing step. Both tree walks keep their pending items in a vector instead of
 * recursing.
 */
#include "ZIZizuzorir/Controls/EditorSkin.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/DialogWindow.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinEditorWindow.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"

#include <vector>

namespace VX
{
const WCHAR kSkinEditorSkinName[] = u"Framework.Skinning";

namespace
{
void LeaveOutStartingWith(StringArrayT& names, const StringW& start)
{
    // Runs from the end, so that a removal does not shift an entry still to be visited; testing
    // before the decrement stops the unsigned index at 0.
    for (uint32_t i = names.GetCount(); i-- > 0;)
        if (names.GetAt(i)->StartsWith(start))
            names.RemoveItems(i, 1);
}
}

void LeaveOutSkinEditorRecords(StringArrayT& names)
{
    LeaveOutStartingWith(names, StringW(u"Skinning."));
}

void LeaveOutSkinEditorSkins(StringArrayT& names)
{
    LeaveOutStartingWith(names, StringW(u"Skinning"));
}

LControlFactory* GetFactory()
{
    // The environment hands out what controls need of the factory; the description and the
    // current skin are the factory's own.
    return dynamic_cast<LControlFactory*>(GetControlEnvironment().GetControlCreator());
}

RCPtr<LApplicationDescriptor> GetFactoryApplication()
{
    const LControlFactory* factory = GetFactory();
    return factory ? factory->GetApplicationDescriptor() : nullptr;
}

RCPtr<LAppSkin> GetSkinEditorSkin()
{
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    return application ? application->FindSkin(AppSkinName(kSkinEditorSkinName, StringArrayT())) : nullptr;
}

void AddWithSubControls(RCPtrArray<LControlDescriptor>& list, const RCPtr<LControlDescriptor>& descriptor)
{
    std::vector<RCPtr<LControlDescriptor>> pending{descriptor};
    while (!pending.empty())
    {
        const RCPtr<LControlDescriptor> next = pending.back();
        pending.pop_back();
        if (!next)
            continue;
        list.Add(next);
        const RCPtr<LSkinDescriptor>& skin = next->GetSkinDescriptor();
        const ControlDescriptorList* children = skin ? skin->GetSubControls().Get() : nullptr;
        // Pushed last to first, so the first child is popped next: A with children B and C, B
        // holding D, is listed as A, B, D, C.
        for (uint32_t i = children ? children->GetCount() : 0; i-- > 0;)
            pending.push_back(*children->GetAt(i));
    }
}

RCPtrArray<LControlDescriptor> GetSkinEditorDescriptors()
{
    RCPtrArray<LControlDescriptor> descriptors;
    if (RCPtr<LAppSkin> skin = GetSkinEditorSkin())
        for (uint32_t i = 0; i < skin->GetControlDescriptors().GetCount(); ++i)
            AddWithSubControls(descriptors, *skin->GetControlDescriptors().GetAt(i));
    // The controls the editor's windows show, walked as the skin is.
    std::vector<RCPtr<LControl>> shownPending;
    IControlEnvironment& environment = GetControlEnvironment();
    // The windows end at the first index that gives a null handle. A window is the editor's when
    // its root control is an ISkinEditorWindow; a null root fails the cast too.
    for (uint32_t i = 0; RCPtr<IControlWindow> window = environment.GetWindowAt(i); ++i)
        if (const RCPtr<LControl>& root = window->GetRootControl(); dynamic_cast<const ISkinEditorWindow*>(root.Get()))
            shownPending.push_back(root);
    while (!shownPending.empty())
    {
        const RCPtr<LControl> control = shownPending.back();
        shownPending.pop_back();
        // A control without a descriptor adds nothing, yet its children are still walked.
        if (control->GetDescriptor())
            descriptors.Add(control->GetDescriptor());
        for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
            shownPending.push_back(control->GetChildren().GetAt(i));
    }
    return descriptors;
}

RCPtr<LControl> MakeEditorControl(const WCHAR* name)
{
    LControlFactory* factory = GetFactory();
    RCPtr<LControl> made;
    // The qualified call runs LControlFactory's own CreateControl, past an override in a derived
    // factory. If it throws, made is still null.
    if (factory)
        RunGuarded(
            [&] { made = factory->LControlFactory::CreateControl(StringW(name), nullptr, GetSkinEditorSkin()); });
    return made;
}

void DiscardUnopened(const RCPtr<LControl>& made)
{
    // The handle must hold a control. EditorDialog keeps the same order: close, then release.
    made->Close();
    made->ReleaseInternalReferences();
}

void BringWindowToFront(const LControl& control, bool show)
{
    if (auto* window = dynamic_cast<IDialogWindow*>(control.GetControlWindow().Get()))
        window->BringToFront(show);
}
}
