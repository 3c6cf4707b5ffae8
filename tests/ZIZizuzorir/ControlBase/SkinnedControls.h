#pragma once
// What the tests of controls made from a skin share: a control class that writes down the
// steps of its creation, descriptors built in one line (layout, looks, create parameters,
// strings, sub-controls), an application whose system font is fixed, and its factory.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "tests/support/Gui/TestApplication.h"

#include <map>
#include <string>
#include <vector>

namespace SkinnedTests
{
using namespace VX;

// A control that writes its name and each virtual step of its creation into `steps`; a test
// may make Initialize answer a failure or a step throw.
class StepControl : public LControl
{
public:
    StepControl(const RCPtr<LControl>& parent, const StringW& name);
    ~StepControl() override { --live; }

    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    HRESULT CreateChildControls(const RCPtr<LControlDescriptor>& descriptor) override;
    HRESULT Initialize() override;
    void PostInitialize() override;
    int32_t AdjustWindowRect(RectT<double>& proposed) override;
    void OnFontChanged() override { ++fontChanges; }
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override { conditionMasks.push_back(record->current); }

    bool IsWantingTab() const { return mWantsTab; }
    bool HasSiblingKeyHandler(const LNotificationDistributor* sender) const;
    const StringW& GetToolTip() const { return mToolTipText; }

    int32_t fontChanges = 0;
    // The masks reported by the conditions checks, in order.
    std::vector<uint32_t> conditionMasks;

    static std::vector<std::string> steps;
    static int live;
    static HRESULT initializeResult;
    // The step ("ApplyDescriptor", "CreateChildControls", "Initialize", "PostInitialize") that
    // throws; none when empty.
    static std::string throwingStep;
    // What AdjustWindowRect answers, and the rectangle it proposes instead when it answers 1.
    static int32_t adjustAnswer;
    static RectT<double> adjustedRect;

private:
    void Step(const char* step);
};

// The create function of StepControl, registered as "Test.Step".
inline RCPtr<LControl> CreateStep(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<StepControl>(parent, descriptor);
}

// A descriptor of the "Test.Step" class named `name` in the application skin `skinName`, at
// the rectangle of its parent's client area, with a skin of its own for looks and sub-controls.
RCPtr<LControlDescriptor> Describe(const char16_t* name, RectT<double> rect, const char16_t* skinName = u"Main");
// The descriptor's looks, in order (null entries for empty ones).
void SetLooks(const RCPtr<LControlDescriptor>& descriptor, const std::vector<RCPtr<LLookDescriptor>>& looks);
// Adds the sub-control to the descriptor's skin.
void AddChild(const RCPtr<LControlDescriptor>& descriptor, const RCPtr<LControlDescriptor>& child);
// The create parameters, replacing the table.
void SetParams(const RCPtr<LControlDescriptor>& descriptor, const std::map<std::u16string, std::u16string>& params);
// The string table of English texts, replacing the table.
void SetStrings(const RCPtr<LControlDescriptor>& descriptor, const std::map<std::u16string, std::u16string>& strings);
// A look of one colour filling the control.
RCPtr<LLookDescriptor> SolidLook(uint32_t argb);

// An application whose system font is "DejaVu Sans", 10 points, regular, with a factory of its
// own in which "Test.Step" is registered.
class SkinnedApplication : public TestSupport::Gui::TestApplication
{
public:
    explicit SkinnedApplication(
        const RCPtr<TestSupport::Gui::TestControlFactory>& factory = new TestSupport::Gui::TestControlFactory);
    HRESULT GetSystemFont(StringW& family, float& size, int32_t& style) override;

    // The application of these skins, with skin 0 the current one.
    void UseSkins(const RCPtr<LApplicationDescriptor>& application);
    // A top-level control of the current skin's descriptor of that name, attached to the
    // window.
    RCPtr<LControl> CreateControl(const char16_t* name, const RCPtr<LRootWindow>& window);
    using TestSupport::Gui::TestApplication::CreateControl;

    const RCPtr<TestSupport::Gui::TestControlFactory> factory;
};

// An application descriptor of the skins, each named and holding its top-level descriptors.
RCPtr<LApplicationDescriptor> Application(
    const std::vector<std::pair<const char16_t*, std::vector<RCPtr<LControlDescriptor>>>>& skins);
}
