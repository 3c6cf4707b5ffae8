#pragma once
// Stand-ins for the control library in GUI tests, until it exists: a control factory with one
// control type, the controls it makes, and a dialog. Each knows the root window whose root
// control it is (the test windows link them when they take one).
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Controls/Dialog.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace TestSupport::Gui
{
using VX::RCPtr;

// The root window a stand-in control is the root control of; null while it is none's.
class RootWindowLink
{
public:
    virtual ~RootWindowLink() = default;
    VX::LRootWindow* rootWindow = nullptr;
};

// The one control type: a control with a name and nothing else.
class TestControl : public VX::LControl, public RootWindowLink
{
public:
    explicit TestControl(const VX::StringW& name) : VX::LControl(nullptr, name), name(name) {}
    const VX::StringW name;
};

// A dialog whose Close ends its root window's modal loop, unless the test refuses the closing.
class TestDialog : public VX::LDialog, public RootWindowLink
{
public:
    TestDialog() : VX::LDialog(nullptr, u"dialog") {}
    bool Close(int32_t result) override;

    // Called with the result before anything happens; false cancels the closing.
    std::function<bool(int32_t result)> onClose;
};

class TestControlFactory : public VX::LControlFactory
{
public:
    TestControlFactory() : VX::LControlFactory(VX::StringW()) {}
    RCPtr<VX::LStringTable> GetSkinStringTable() override { return skinStringTable; }
    // The test's index; the factory's own (the one SetCurrentSkinIndex sets) without one.
    int32_t GetCurrentSkinIndex() const override
    {
        return currentSkinIndex ? *currentSkinIndex : VX::LControlFactory::GetCurrentSkinIndex();
    }

    // A control of the one type, named after the descriptor, when the skin describes one of
    // that name; else null.
    RCPtr<VX::LControl> CreateControl(const VX::StringW& descriptorName) const;

    RCPtr<VX::LStringTable> skinStringTable = VX::LStringTable::Create({});
    std::optional<int32_t> currentSkinIndex = 0;
    std::set<std::u16string> descriptors = {u"mainControl"};
};
}
