/*
 * Builds the control editor's dialog from the editor skin before a test and takes it apart
 * afterwards, and registers panel contracts for as long as a guard object lives. Set-up swaps in
 * the fixed family list first, then starts the editor, sets the renderer for measuring text and
 * makes the dialog, whose layout page becomes the root of path lookups. Tear-down drops the panel
 * references, closes the dialog and puts the previous family test back last.
 */
#include "tests/ZIZizuzorir/Controls/LayoutPanelFixture.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"

#include <algorithm>

namespace EditorTests
{
const char16_t* const kTestFamilies[4] = {u"Arial", u"Courier New", u"Tahoma", u"Verdana"};

namespace
{
bool IsTestFamily(const StringW& name)
{
    return std::any_of(std::begin(kTestFamilies), std::end(kTestFamilies),
                       [&](const char16_t* family) { return StringW(family).Compare(name, false) == 0; });
}

const char16_t kTypes[] = u"Framework.ControlEditorDialog.LayoutEditPanel.";
}

LayoutPanelContracts::LayoutPanelContracts(LControlFactory& factory)
{
    const std::pair<const char16_t*, const SkinContract*> contracts[] = {
        {u"FontEditPanel", &LFontSelectionPanel::Contract()},
        {u"PositionPanel", &LSizeOrPositionPanel::PositionContract()},
        {u"SizeToControlPanel", &LSizeOrPositionPanel::SizeContract()},
        {u"MinMaxSizeToControlPanel", &LSizeOrPositionPanel::SizeContract()},
    };
    for (auto [type, contract] : contracts)
    {
        // Reset for each type, so the previous type's function cannot be registered again under
        // this type's contract.
        ControlCreateFunction create = nullptr;
        factory.GetControlCreateFunction(StringW(kTypes) + StringW(type), create);
        RegisterSkinContract(create, *contract);
        mCreates.push_back(create);
    }
}

LayoutPanelContracts::~LayoutPanelContracts()
{
    // Contracts are keyed by create function, so the same functions that were registered are taken
    // back out.
    for (ControlCreateFunction create : mCreates)
        UnregisterSkinContract(create);
}

void LayoutPanels::SetUp()
{
    // The previous test is kept for TearDown, and the replacement is in place before any font
    // panel is made.
    mInstalled = LFontSelectionPanel::SetInstalledFamilyTest(&IsTestFamily);
    EditorSkinFixture::SetUp();
    // A fatal failure in the base only leaves the base's function, so it has to be asked for here.
    if (HasFatalFailure())
        return;
    // Texts are measured with the main window's renderer, as the program sets it.
    RCPtr<LRootWindow> main = app->GetRootWindow(0);
    ASSERT_TRUE(main && main->GetRenderer());
    SetMainRenderer(main->GetRenderer());
    dialog = RCPtr<LDialog>(dynamic_cast<LDialog*>(CreateEditorControl(u"dialogControlEditor").Get()));
    ASSERT_EQ(bool(dialog), MakesDialog());
    if (!dialog)
        return;
    RCPtr<LControl> pages = dialog->GetChildControl(u"tabControl");
    pages = pages ? pages->GetChildControl(u"pageHolder") : nullptr;
    layoutPage = pages ? pages->GetChildControl(u"layout") : nullptr;
    ASSERT_TRUE(layoutPage);
    font = layoutPage->GetPart<LFontSelectionPanel>(u"font");
}

void LayoutPanels::TearDown()
{
    font = nullptr;
    layoutPage = nullptr;
    // TearDown also runs after a failed set-up or for a skin that makes no dialog, so there may be
    // nothing to close.
    if (dialog)
    {
        dialog->Close();
        dialog->ReleaseInternalReferences();
        dialog = nullptr;
    }
    SetMainRenderer(nullptr);
    EditorSkinFixture::TearDown();
    LFontSelectionPanel::SetInstalledFamilyTest(mInstalled);
}

RCPtr<LControl> LayoutPanels::Find(const std::string& path) const
{
    RCPtr<LControl> at = layoutPage;
    StringArrayT names = StringW(path.c_str()).Split(u"/");
    for (uint32_t i = 0; at && i < names.GetCount(); ++i)
        at = at->GetChildControl(*names.GetAt(i));
    return at;
}
}
