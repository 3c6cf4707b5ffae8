#pragma once
// The skin editor's layout panels made from the shipped editor skin: the control editor's dialog
// of that skin, whose layout page holds the font selection panel "font" and the eight
// size-or-position panels ("xPosition", "xSizeToControl", "xMinSizeToControl",
// "xMaxSizeToControl" and the same for y), made as the editor makes its dialogs, with the panels' contracts registered for the skin
// check and a few families of the font panel's list offered as the installed ones.
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"

#include <string>

namespace EditorTests
{
// The families the tests offer as installed, as the font panel lists them: "Arial", "Courier New",
// "Tahoma", "Verdana" (the first three in the list's order, then the last).
extern const char16_t* const kTestFamilies[4];

// The contracts of the layout panels registered, for the create functions the factory makes
// their types with, while the object lives.
class LayoutPanelContracts
{
public:
    explicit LayoutPanelContracts(LControlFactory& factory);
    ~LayoutPanelContracts();

private:
    std::vector<ControlCreateFunction> mCreates;
};

class LayoutPanels : public EditorSkinFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Whether the editor's skin makes the dialog (a skin lacking one of its parts makes none).
    virtual bool MakesDialog() const { return true; }

    RCPtr<LSizeOrPositionPanel> Panel(const char16_t* name) const
    {
        return layoutPage ? layoutPage->GetPart<LSizeOrPositionPanel>(name) : nullptr;
    }
    // A part below the layout page by its path of names ("font/inheritsFromPanel/buttonFromParent").
    template <class T>
    RCPtr<T> Part(const std::string& path) const
    {
        return RCPtr<T>(dynamic_cast<T*>(Find(path).Get()));
    }
    RCPtr<LControl> Find(const std::string& path) const;

    RCPtr<LDialog> dialog;
    // The dialog's page of the panels.
    RCPtr<LControl> layoutPage;
    RCPtr<LFontSelectionPanel> font;

private:
    LFontSelectionPanel::InstalledFamilyTest mInstalled = nullptr;
};

}
