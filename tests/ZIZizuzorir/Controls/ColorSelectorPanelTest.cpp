// The skin editor's colour selector made from the shipped editor skin: its 141 named colours
// with their swatches, shared by every living selector and going with the last; the colour shown
// in every input whichever one the user changed, one report per change and none while a colour
// is loaded; and every named colour and byte read back as it was set.
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"

#include <fstream>

namespace fs = std::filesystem;

namespace
{
using namespace EditorTests;
using Json = EditorSkinChecks::Json;
using ScrollingTests::NotificationCounter;

// The index of the named colour.
int32_t NamedIndex(const std::string& name)
{
    // Names are compared exactly, case included. An unknown name is recorded as a failure and
    // gives -1, the index a combo box reports for no selection, so a misspelt name cannot pass for
    // an empty choice unnoticed.
    const auto& colors = LColorizerColorSelectorPanel::NamedColors();
    for (size_t i = 0; i < colors.size(); ++i)
        if (Narrow(StringW(colors[i].name)) == name)
            return int32_t(i);
    ADD_FAILURE() << "no named colour " << name;
    return -1;
}

class ColorSelector : public ColorPanels
{
protected:
    // The parts are checked with expectations, so the method returns even when some are missing;
    // tests assert the panel themselves before they go on.
    SelectorParts MakeSelector()
    {
        SelectorParts parts(Make<LColorizerColorSelectorPanel>(u"colorSelector"));
        EXPECT_TRUE(parts.panel && parts.combo && parts.hex && parts.red && parts.green && parts.blue && parts.alpha);
        return parts;
    }
};

TEST_F(ColorSelector, TheFirstFillsItsChoiceWithTheNamedColoursAndTheirSwatches)
{
    SelectorParts first = MakeSelector();
    ASSERT_TRUE(first.panel);
    const RCPtr<LCheckedListBox>& list = first.combo->GetCheckedListBox();
    ASSERT_EQ(list->GetItemCount(), 141);
    EXPECT_EQ(Narrow(list->GetItemText(0)), "AliceBlue");
    EXPECT_EQ(Narrow(list->GetItemText(140)), "YellowGreen");
    int32_t width = 0, height = 0;
    // The swatches stand where a checked list has its check boxes, so their size is taken from the
    // combo box and not written here as numbers.
    ASSERT_EQ(first.combo->GetCheckBoxSize(width, height), S_OK);
    const auto& colors = LColorizerColorSelectorPanel::NamedColors();
    for (int32_t i = 0; i < 141; ++i)
    {
        const std::string name = Narrow(StringW(colors[size_t(i)].name));
        EXPECT_EQ(Narrow(list->GetItemText(i)), name);
        RCPtr<LBitmap> swatch = list->GetItemIcon(i);
        ASSERT_TRUE(swatch) << name;
        EXPECT_EQ(swatch->GetRect().width, width) << name << ": the check box size";
        EXPECT_EQ(swatch->GetRect().height, height) << name;
        ASSERT_TRUE(swatch->GetColorizer()) << name;
        // The loop compares the list with the panel's own table, which shows that the two agree
        // but not that the table is right.
        EXPECT_EQ(swatch->GetColorizer()->GetColor().ToARGB(), colors[size_t(i)].argb) << name;
        EXPECT_EQ(swatch->GetColorizer()->GetType(), LColorizer::Solid) << name;
        EXPECT_EQ(Narrow(swatch->GetColorizer()->GetName()), name) << "registered under its name";
    }
    // A few values are written out, so that an error in the table itself is caught as well.
    // Transparent is white with an alpha of 0, not black: 0x00FFFFFF.
    EXPECT_EQ(colors[size_t(NamedIndex("DarkSeaGreen"))].argb, 0xFF8FBC8Bu);
    EXPECT_EQ(colors[size_t(NamedIndex("Transparent"))].argb, 0x00FFFFFFu);
    EXPECT_EQ(colors[size_t(NamedIndex("AliceBlue"))].argb, 0xFFF0F8FFu);
    EXPECT_EQ(colors[size_t(NamedIndex("Black"))].argb, 0xFF000000u);

    // Made while the first is still alive, which is the condition for sharing its entries.
    SelectorParts second = MakeSelector();
    ASSERT_TRUE(second.panel);
    const RCPtr<LCheckedListBox>& copied = second.combo->GetCheckedListBox();
    ASSERT_EQ(copied->GetItemCount(), 141);
    for (int32_t i = 0; i < 141; ++i)
    {
        // Compared by pointer: equal texts and colours would also be found in a list filled a
        // second time.
        EXPECT_EQ(copied->GetItem(i).Get(), list->GetItem(i).Get()) << i << ": the same entry, nothing filled anew";
        EXPECT_EQ(copied->GetItemIcon(i).Get(), list->GetItemIcon(i).Get()) << i;
    }
}

TEST_F(ColorSelector, StartsOpaqueWithTheSkinsComponents)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    EXPECT_EQ(SelectorParts::Shown(parts.red), 0);
    EXPECT_EQ(SelectorParts::Shown(parts.green), 0);
    EXPECT_EQ(SelectorParts::Shown(parts.blue), 0);
    EXPECT_EQ(SelectorParts::Shown(parts.alpha), 255);
    EXPECT_EQ(parts.HexText(), "FF000000");
    // The components 0, 0, 0 and the alpha 255 make 0xFF000000, which is the value of the entry
    // "Black".
    EXPECT_EQ(parts.Color(), 0xFF000000u);
    EXPECT_EQ(parts.ComboText(), "Black");
}

// A named colour chosen as the user chooses it: the colour, the entry then shown, and one report.
struct ChoiceCase
{
    const char* what;
    const char* chosen;
    double alpha; // the alpha up-down before the choice
    // The expected colour as ARGB; the expected hex text is made from it.
    uint32_t color;
    // Empty when no entry has the resulting value; the selected index is then expected to be -1.
    const char* shown;
};

// An alpha other than 0 wins over the entry's: Gold with 128 gives 0x80FFD700, which no entry has,
// so none is shown. An alpha of 0 gives way to the entry's own, so Gold comes out opaque as
// 0xFFFFD700, and Transparent keeps its 0.
const ChoiceCase kChoiceCases[] = {
    {"a named colour", "Gold", 255, 0xFFFFD700u, "Gold"},
    {"the alpha set kept", "Gold", 128, 0x80FFD700u, ""},
    {"an alpha of 0 leaves the entry's", "Gold", 0, 0xFFFFD700u, "Gold"},
    {"the first of equal values shown", "Cyan", 255, 0xFF00FFFFu, "Aqua"},
    {"the first of equal values shown, the other pair", "Magenta", 255, 0xFFFF00FFu, "Fuchsia"},
    {"transparent with alpha 0", "Transparent", 0, 0x00FFFFFFu, "Transparent"},
};

TEST_F(ColorSelector, AChosenNamedColourIsShownEverywhereAndReportedOnce)
{
    for (const ChoiceCase& c : kChoiceCases)
    {
        // Each case gets a panel of its own, so no alpha or selection is carried over from the one
        // before.
        SelectorParts parts = MakeSelector();
        ASSERT_TRUE(parts.panel) << c.what;
        // Entered before the counter is attached, as this change makes a report of its own.
        SelectorParts::Enter(parts.alpha, c.alpha);
        RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
        parts.combo->SetSelectedIndex(NamedIndex(c.chosen));
        EXPECT_EQ(reports->count, 1) << c.what;
        EXPECT_EQ(parts.Color(), c.color) << c.what;
        // Eight digits and the closing zero.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", c.color);
        EXPECT_EQ(parts.HexText(), hex) << c.what;
        EXPECT_EQ(parts.ComboText(), c.shown) << c.what;
        // The index follows the entry shown, not the one chosen: after Cyan it is Aqua's.
        EXPECT_EQ(parts.combo->GetSelectedIndex(), *c.shown ? NamedIndex(c.shown) : -1) << c.what;
        reports->UnregisterAll();
        // Destroyed within the loop, so the panels of earlier cases do not stay alive until
        // TearDown.
        Destroy(parts.panel);
    }
}

// The shipped editor skin's own white ("Skinning.ButtonFace") comes before "White" among the
// registry's colorizers of that colour, so opaque white shows no entry there.
TEST_F(ColorSelector, TransparentWithOpaqueAlphaGivesWhiteShownAsTheRegistrysFirstWhite)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
    // The alpha up-down starts at 255 and is kept, since it is not 0. With the white of
    // Transparent that makes 0xFFFFFFFF.
    parts.combo->SetSelectedIndex(NamedIndex("Transparent"));
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(parts.Color(), 0xFFFFFFFFu);
    EXPECT_EQ(parts.HexText(), "FFFFFFFF");
    // The lookup returns the colorizer registered first for the value. Its name is none of the
    // 141, which is why the choice below is empty although the table has a "White".
    EXPECT_EQ(Narrow(LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFFFFFFFFu), 0, {}, 0, 0, 0, 0)->GetName()),
              "Skinning.ButtonFace");
    EXPECT_EQ(parts.combo->GetSelectedIndex(), -1);
    reports->UnregisterAll();
}

// With the editor skin's white another colour, "White" is the first colorizer of opaque white.
class ColorSelectorWithoutSkinWhite : public ColorSelector
{
protected:
    void EditEditorSkin(const fs::path& file) override
    {
        // The stream is a temporary that is closed at the end of this statement, so the file can
        // be opened again for writing below.
        Json skin = Json::parse(std::ifstream(file));
        // The skin writes colours as #RRGGBBAA. The new value stays opaque and is one step off
        // white in each component, so the look hardly changes but the value no longer equals that
        // of "White". The text is compared as it stands, in upper case.
        for (Json& colorizer : skin.at("colorizers"))
            if (colorizer.at("color") == "#FFFFFFFF")
                colorizer.at("color") = "#FEFEFEFF";
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(ColorSelectorWithoutSkinWhite, TransparentWithOpaqueAlphaShowsWhite)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
    // The same choice as in the test above; with the skin's white out of the way the lookup
    // reaches "White".
    parts.combo->SetSelectedIndex(NamedIndex("Transparent"));
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(parts.Color(), 0xFFFFFFFFu);
    EXPECT_EQ(parts.ComboText(), "White");
    EXPECT_EQ(parts.combo->GetSelectedIndex(), NamedIndex("White"));
    reports->UnregisterAll();
}

// Hex text validated as the user validates it (Return, or the focus leaving).
struct HexCase
{
    const char* what;
    // The text as typed, before the panel completes it.
    const char16_t* text;
    uint32_t color;
};

// Eight digits are taken as they are. Six are red, green and blue with an alpha of 0, two are the
// alpha with black: "7F" gives 0x7F000000. The other lengths here, one, five and none, give
// 0x00000000 whatever digits they hold.
const HexCase kHexCases[] = {
    {"eight digits", u"80102030", 0x80102030u},          {"six digits: alpha 0", u"00FF00", 0x0000FF00u},
    {"two digits: alpha alone", u"7F", 0x7F000000u},     {"five digits: transparent black", u"12345", 0x00000000u},
    {"one digit: transparent black", u"F", 0x00000000u}, {"none: transparent black", u"", 0x00000000u},
};

TEST_F(ColorSelector, ValidatedHexTextIsShownEverywhereAndReportedOnce)
{
    for (const HexCase& c : kHexCases)
    {
        SelectorParts parts = MakeSelector();
        ASSERT_TRUE(parts.panel) << c.what;
        // From a colour the result differs from in every input.
        parts.panel->SetColor(ColorRGBA::FromARGB(0xFF123456u));
        // Attached after the starting colour is loaded, so the count begins with the text.
        RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
        // Replacing the text changes the box alone; the colour follows when the text is validated.
        parts.hex->ReplaceText(c.text, true);
        parts.hex->Validate();
        EXPECT_EQ(reports->count, 1) << c.what;
        EXPECT_EQ(parts.Color(), c.color) << c.what;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", c.color);
        EXPECT_EQ(parts.HexText(), hex) << c.what;
        // The alpha is the top byte and green the second from below: for 0x80102030 that is 0x80,
        // shown as 128, and 0x20, shown as 32.
        EXPECT_EQ(SelectorParts::Shown(parts.alpha), double(c.color >> 24)) << c.what;
        EXPECT_EQ(SelectorParts::Shown(parts.green), double(c.color >> 8 & 0xFF)) << c.what;
        reports->UnregisterAll();
        Destroy(parts.panel);
    }
}

TEST_F(ColorSelector, ChangingOneComponentReportsOnce)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
    // 10 is 0x0A in the red byte, and the alpha stays at its starting 255: 0xFF0A0000.
    SelectorParts::Enter(parts.red, 10);
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(parts.Color(), 0xFF0A0000u);
    EXPECT_EQ(parts.HexText(), "FF0A0000");
    EXPECT_EQ(parts.combo->GetSelectedIndex(), -1);
    // An alpha of 0 entered by itself stays 0. It gives way to an entry's alpha only when a named
    // colour is chosen.
    SelectorParts::Enter(parts.alpha, 0);
    EXPECT_EQ(reports->count, 2);
    EXPECT_EQ(parts.Color(), 0x000A0000u);
    reports->UnregisterAll();
}

TEST_F(ColorSelector, ALoadedColourIsShownWithoutAReport)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
    // Gold is loaded first, so that the second colour has a selection to clear.
    ASSERT_EQ(parts.panel->SetColor(ColorRGBA::FromARGB(0xFFFFD700u)), S_OK);
    EXPECT_EQ(parts.ComboText(), "Gold");
    EXPECT_EQ(parts.HexText(), "FFFFD700");
    ASSERT_EQ(parts.panel->SetColor(ColorRGBA::FromARGB(0xFF123456u)), S_OK);
    EXPECT_EQ(parts.combo->GetSelectedIndex(), -1) << "no named colour of that value";
    EXPECT_EQ(parts.ComboText(), "");
    EXPECT_EQ(parts.HexText(), "FF123456");
    EXPECT_EQ(SelectorParts::Shown(parts.red), 0x12);
    // Checked after both loads: setting the inputs from code must not come back as changes by the
    // user.
    EXPECT_EQ(reports->count, 0);
    reports->UnregisterAll();
}

// An up-down holds the whole number it shows: a component between bytes is shown, read and
// written as hex text alike, rounded.
TEST_F(ColorSelector, AComponentBetweenBytesIsShownAndReadAsTheNearestByte)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    ColorRGBA color = ColorRGBA::FromARGB(0xFF000000u);
    // 0.5 * 255 is 127.5, which is rounded up to 128, or 0x80. Cutting it off would give 127 and
    // "FF7F0000".
    color.red = 0.5f;
    ASSERT_EQ(parts.panel->SetColor(color), S_OK);
    EXPECT_EQ(SelectorParts::Shown(parts.red), 128);
    EXPECT_EQ(Narrow(parts.red->GetTextBox()->GetText()), "128");
    EXPECT_EQ(parts.HexText(), "FF800000");
    // The colour read back is that of the rounded byte, not the 0.5 that was set.
    EXPECT_EQ(parts.Color(), 0xFF800000u);
}

TEST_F(ColorSelector, AChoiceOfNoSizeKeepsItsSelectionTextAndFace)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    ASSERT_EQ(parts.panel->SetColor(ColorRGBA::FromARGB(0xFFFFD700u)), S_OK);
    // A width of 0 is enough: the combo box then has no face to draw, though it keeps a height of
    // 22.
    parts.combo->SetLayoutRect({0, 0}, {0, 22});
    // Makes sure the look really has no width, as the rest of the test depends on it.
    ASSERT_EQ(parts.combo->GetCurrentLook()->GetSize().x, 0);
    ASSERT_EQ(parts.panel->SetColor(ColorRGBA::FromARGB(0xFF123456u)), S_OK);
    EXPECT_EQ(parts.HexText(), "FF123456") << "the other inputs follow";
    EXPECT_EQ(SelectorParts::Shown(parts.blue), 0x56);
    // The choice still names Gold while the panel's colour has moved on, so the panel's colour
    // must not be read from the combo box.
    EXPECT_EQ(parts.combo->GetSelectedIndex(), NamedIndex("Gold"));
    EXPECT_EQ(parts.ComboText(), "Gold");
}

TEST_F(ColorSelector, EveryNamedColourReadsBackAsSet)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    for (const auto& named : LColorizerColorSelectorPanel::NamedColors())
    {
        // A loaded colour is taken with its alpha, so Transparent reads back with its alpha of 0.
        // Names that share a value pass as well, since only the colour is compared.
        ASSERT_EQ(parts.panel->SetColor(ColorRGBA::FromARGB(named.argb)), S_OK);
        EXPECT_EQ(parts.Color(), named.argb) << Narrow(StringW(named.name));
    }
}

TEST_F(ColorSelector, EveryByteOfEachComponentReadsBackAsSet)
{
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel);
    for (int shift : {0, 8, 16, 24})
        for (uint32_t byte = 0; byte < 256; ++byte)
        {
            // One byte is replaced and the other three stay at 0x80: byte 0x12 at bit 8 gives
            // 0x80801280. A component that leaked into its neighbour would change one of the 0x80
            // bytes. The four positions with 256 bytes each make 1024 colours.
            const uint32_t argb = (0x80808080u & ~(0xFFu << shift)) | byte << shift;
            ASSERT_EQ(parts.panel->SetColor(ColorRGBA::FromARGB(argb)), S_OK);
            EXPECT_EQ(parts.Color(), argb) << "byte " << byte << " at bit " << shift;
        }
}

TEST_F(ColorSelector, DestroyingOneLeavesTheOtherFindingNamedColours)
{
    SelectorParts first = MakeSelector();
    SelectorParts second = MakeSelector();
    ASSERT_TRUE(first.panel && second.panel);
    LColorizerColorSelectorPanel* gone = first.panel.Get();
    // An extra reference keeps the object in memory after it is destroyed, so that its count can
    // still be read.
    gone->AddRef();
    Destroy(first.panel);
    // The parts hold references to the panel and its controls; they are dropped here, or the count
    // below would not be 1.
    first = SelectorParts(nullptr);
    ASSERT_EQ(gone->GetRefCount(), 1) << "only the test holds the first";
    // Gives back the test's own reference, the last one; the pointer must not be used after this.
    gone->Release();

    // The lookup by colour has to work in the second panel with the first one gone, as the named
    // entries are shared by both.
    ASSERT_EQ(second.panel->SetColor(ColorRGBA::FromARGB(0xFF00FFFFu)), S_OK);
    EXPECT_EQ(second.ComboText(), "Aqua");
    EXPECT_EQ(second.combo->GetSelectedIndex(), NamedIndex("Aqua"));

    // The last one gone, a new one fills the list again.
    Destroy(second.panel);
    // The second's references are let go as well, so no selector is left when the third is made.
    second = SelectorParts(nullptr);
    SelectorParts third = MakeSelector();
    ASSERT_TRUE(third.panel);
    // A full list again, and not an empty or a doubled one.
    EXPECT_EQ(third.combo->GetCheckedListBox()->GetItemCount(), 141);
    ASSERT_EQ(third.panel->SetColor(ColorRGBA::FromARGB(0xFFFF00FFu)), S_OK);
    EXPECT_EQ(third.ComboText(), "Fuchsia");
}

// A skin of the application holding a colorizer under a colour's name with another value: that
// name is taken, so the entry takes the registry's colorizer of the colour, and keeps the name.
class ColorSelectorBesideASkinsGold : public ColorSelector
{
protected:
    void EditEditorSkin(const fs::path& file) override
    {
        Json skin = Json::parse(std::ifstream(file));
        // #102030FF in the skin is 0xFF102030 as ARGB, while the table's Gold is 0xFFFFD700.
        skin.at("colorizers").push_back({{"name", "Gold"}, {"color", "#102030FF"}, {"type", "solid"}});
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(ColorSelectorBesideASkinsGold, InitialisesWithTheTablesGoldUnderItsName)
{
    // Asking for the name with the skin's value succeeds, so before the selector is made "Gold"
    // already stands for 0xFF102030.
    RCPtr<LColorizer> skins = LColorizer::RegisterNamed(u"Gold", ColorRGBA::FromARGB(0xFF102030u), 0, {}, 0, 0, 0, 0);
    ASSERT_TRUE(skins) << "the skin's Gold is registered";
    SelectorParts parts = MakeSelector();
    ASSERT_TRUE(parts.panel) << "made and initialised";
    const int32_t gold = NamedIndex("Gold");
    const RCPtr<LCheckedListBox>& list = parts.combo->GetCheckedListBox();
    ASSERT_EQ(list->GetItemCount(), 141);
    EXPECT_EQ(Narrow(list->GetItemText(gold)), "Gold");
    // The entry after Gold is checked too: had Gold been left out or added twice, those behind it
    // would have shifted and their indices would name other colours.
    EXPECT_EQ(Narrow(list->GetItemText(gold + 1)), "Goldenrod") << "every entry at its place";

    RCPtr<NotificationCounter> reports = NotificationCounter::Listen(parts.panel, u"NID_VALUE_CHANGE");
    parts.combo->SetSelectedIndex(gold);
    EXPECT_EQ(reports->count, 1);
    // The choice gives the table's value, although the registry knows the name "Gold" with the
    // skin's.
    EXPECT_EQ(parts.Color(), 0xFFFFD700u) << "the table's colour";
    EXPECT_EQ(parts.ComboText(), "Gold");
    EXPECT_EQ(parts.combo->GetSelectedIndex(), gold);
    reports->UnregisterAll();

    const EditorSkinChecks::Faults faults = EditorSkinChecks::CheckNamedColors(
        EditorSkinChecks::ReadEditorSkin(skinFolder.string()), EditorSkinChecks::ReadApplication(skinFolder.string()));
    // Exactly one fault: the added Gold is reported, and none of the shipped skin's own colorizers
    // is.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("\"Gold\" of the editor's skin"), std::string::npos) << faults[0];
}

TEST(ColorSelectorSkinCheck, RefusesAnApplicationColorizerNamedAsANamedColourWithAnotherValue)
{
    // An empty editor skin, so the faults counted come from the application's colorizers alone.
    const Json none = Json::object();
    // Each case is an application skin with the number of faults expected. The digits of a colour
    // may be in either case, but its alpha counts, and so does the type: a gradient named "Gold"
    // is refused even with the right colour. Transparent has to be white with an alpha of 0. Names
    // are compared with their case, so "gold" is free to have another value.
    const std::pair<Json, size_t> cases[] = {
        {Json::parse(R"({"colorizers": [{"name": "Gold", "color": "#FFD700FF", "type": "solid"}]})"), 0},
        {Json::parse(R"({"colorizers": [{"name": "Gold", "color": "#ffd700ff", "type": "solid"}]})"), 0},
        {Json::parse(R"({"colorizers": [{"name": "Gold", "color": "#FFD70080", "type": "solid"}]})"), 1},
        {Json::parse(R"({"colorizers": [{"name": "Gold", "color": "#FFD700FF", "type": "linearGradient"}]})"), 1},
        {Json::parse(R"({"colorizers": [{"name": "Transparent", "color": "#FFFFFF00", "type": "solid"}]})"), 0},
        {Json::parse(R"({"colorizers": [{"name": "Transparent", "color": "#00000000", "type": "solid"}]})"), 1},
        {Json::parse(R"({"colorizers": [{"name": "gold", "color": "#000000FF", "type": "solid"}]})"), 0},
    };
    for (const auto& [application, faults] : cases)
        EXPECT_EQ(EditorSkinChecks::CheckNamedColors(none, application).size(), faults) << application.dump();
}

// A copy of the shipped skin lacking one part of a colour panel: the panel is not made (nor the
// colorizer panel holding it), and the skin check names the part.
struct MissingPartCase
{
    const char* what;
    const char* controlSkin; // of which a part goes
    const char* part;
    // Whether the colour selector alone can still be made without the part.
    bool selectorMade;
    // Text that has to appear in the faults; it gives the part by its path in the panel, not by
    // the control skin it was removed from.
    const char* named;
};
// GoogleTest finds this by the argument's type and prints the case's name, where it would
// otherwise print the bytes of the struct.
void PrintTo(const MissingPartCase& c, std::ostream* out)
{
    *out << c.what;
}

// The first two parts belong to the selector, so it cannot be made without them. The last two are
// found only in the colorizer panel, and the selector is made as usual. One control skin can serve
// several controls: SkinningPointPanel is named here through the panel of the gradient's start.
const MissingPartCase kMissingPartCases[] = {
    {"an up-down of the colour selector", "SkinningRgbPanel", "numericUpDownA", false,
     "no part \"rgbPanel/numericUpDownA\""},
    {"the hex text box", "SkinningHexPanel", "textBox", false, "no part \"hexPanel/textBox\""},
    {"the colorizer panel's enable button", "SkinningColorizerHeader", "buttonEnabled", true,
     "no part \"panelHeader/buttonEnabled\""},
    {"a gradient point", "SkinningPointPanel", "numericUpDownY", true,
     "no part \"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart/numericUpDownY\""},
};

class ColorPanelMissingAPart : public ColorSelector, public testing::WithParamInterface<MissingPartCase>
{
protected:
    void EditEditorSkin(const fs::path& file) override
    {
        Json skin = Json::parse(std::ifstream(file));
        // The case's parameter is already set while the fixture is prepared, so each case edits
        // its own copy of the skin.
        EditorSkinChecks::RemoveControlSkinPart(skin, "skin", GetParam().controlSkin, GetParam().part);
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_P(ColorPanelMissingAPart, IsNotMadeAndTheCheckNamesThePart)
{
    // A panel that was not made is kept in the list as null, and TearDown passes over it.
    EXPECT_EQ(bool(Make<LColorizerColorSelectorPanel>(u"colorSelector")), GetParam().selectorMade);
    // Expected in every case, as the colorizer panel contains a selector and fails along with it.
    EXPECT_FALSE(Make<LColorizerEditPanel>(u"colorizorPanel"));
    std::string faults;
    // The faults are joined into one text, since taking out one part may lead to several of them.
    // It is enough that one names the part, and the whole text is printed when none does.
    for (const std::string& fault : EditorSkinChecks::CheckContracts(*app->factory))
        faults += fault + "\n";
    EXPECT_NE(faults.find(GetParam().named), std::string::npos) << faults;
}

INSTANTIATE_TEST_SUITE_P(Parts, ColorPanelMissingAPart, testing::ValuesIn(kMissingPartCases));
}
