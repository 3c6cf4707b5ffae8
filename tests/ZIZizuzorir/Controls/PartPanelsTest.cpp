// The skin editor's part panels made from the shipped editor skin, in a skin source folder whose
// images hold a 300 x 20 image and one that cannot be decoded: the visual part panel's ranges,
// the parts it builds from the registry and its reports; the non-client list panel's loading,
// docked parts added, removed and edited, its override and its reports.
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ModalDriver.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace
{
using namespace EditorTests;
using ScrollingTests::NotificationCounter;
using TestSupport::Gui::ModalDriver;
using Json = EditorSkinChecks::Json;

// The control skin of that class and skin name in the editor's skin.
Json& ControlSkin(Json& skin, const char* className, const char* skinName)
{
    // The reference points into the passed document, so an edit through it changes the skin that
    // is written back. Throwing on a miss stops the test, where a quiet return would let it run on
    // an unedited skin.
    for (Json& record : skin.at("controls"))
        if (record.at("class") == className && record.at("skin") == skinName)
            return record;
    throw std::runtime_error(std::string("no control skin ") + skinName);
}

// Looks at the direct children of the record only, not at theirs, and gives a reference into the
// same document. Throws when no child has the name.
Json& ChildNamed(Json& record, const char* name)
{
    for (Json& child : record.at("subControls"))
        if (child.at("name") == name)
            return child;
    throw std::runtime_error(std::string("no child ") + name);
}

// A rename through the name box's context menu: the dialog given a new name and ended.
struct RenameCase
{
    const char* what;
    // The rename tests put a prefix of their own before this, except when it is empty or starts
    // with an asterisk.
    const char16_t* typed;
    int32_t result; // the dialog's
    // Whether the registry entry must carry the typed name afterwards; otherwise it must still
    // have its old one.
    bool renamed;
};
// One case of the five renames. Three dialogs end with 1 but carry a name that is refused, and the
// last has a usable name but ends with 2, so both the name and the dialog's result have to be
// checked by the panel.
const RenameCase kRenameCases[] = {
    {"a new name", u"Renamed", 1, true},
    {"a name in use, which the registry refuses", u"Other", 1, false},
    {"an empty name", u"", 1, false},
    {"an anonymous name", u"*Renamed", 1, false},
    {"a cancelled dialog", u"Renamed", 2, false},
};

// What the rename dialog was given: its title (of the kind word), the current name it shows,
// and which of the names looked for it does not hold as names in use.
struct GivenToDialog
{
    std::string title, current;
    // Filled only while the dialog runs, so it is also empty when the dialog never came up;
    // RunRename checks the number of steps for that reason.
    std::vector<std::string> missing;
};

// Runs the name box's rename command as its context menu delivers it, the dialog driven; reads
// what the dialog was given before the name is typed.
GivenToDialog RunRename(const RCPtr<LControl>& panel, const RCPtr<LComboBox>& nameBox, const StringW& typed,
                        int32_t result, const std::vector<StringW>& namesInUse)
{
    GivenToDialog given;
    // The steps are set up before the command is delivered, because the dialog runs inside that
    // delivery and the test gets control back only when it has ended. The lambda can write to the
    // locals by reference since they outlive the dialog.
    ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& dialog) {
            // The cast is needed for the title and the list of names, which are asked of the
            // rename dialog itself. The step returns false when the dialog is of another type or
            // has no box with the current name.
            auto* rename = dynamic_cast<LRenameSkinDlg*>(dialog.Get());
            RCPtr<LControl> current = PartAt<LControl>(RCPtr<LControl>(dialog.Get()), "textBoxCurrentSkinName");
            if (!rename || !current)
                return false;
            given.title = Narrow(rename->GetTitle());
            given.current = Narrow(current->GetText());
            // A negative index means that the dialog does not know the name as one in use.
            for (const StringW& name : namesInUse)
                if (rename->FindNameInUse(name) < 0)
                    given.missing.push_back(Narrow(name));
            return true;
        })
        .SetText("textBoxNewSkinName", Narrow(typed))
        .EndWith(result)
        .Start();
    // A function that returns a value cannot use ASSERT, so the missing menu is recorded here and
    // the early return below keeps it from being passed on.
    EXPECT_TRUE(nameBox->GetContextMenu());
    if (!nameBox->GetContextMenu())
        return given;
    panel->ReceiveNotification(
        nullptr,
        LNotification::Create(u"NID_RENAME_COMPONENT", LMenuActivationParam::Create(nameBox->GetContextMenu(), 0)));
    EXPECT_TRUE(driver.Failures().empty());
    // Three steps: reading the dialog, typing the name, ending it. Fewer would leave the title
    // empty and the list of missing names empty too, and the latter would look like success.
    EXPECT_EQ(driver.StepsRun(), 3u) << "the dialog ran";
    return given;
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes of an image as they are on disk. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG chunk's check value: CRC-32 over its type and data.
uint32_t ChunkCrc(const std::string& typeAndData)
{
    // The register starts with all bits set and is inverted at the end, as CRC-32 in a PNG
    // requires. The caller passes the chunk's type and data without the length in front of them.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : typeAndData)
    {
        crc ^= byte;
        // Bits are taken lowest first. The mask is all ones when the low bit is set and 0
        // otherwise, so the polynomial is applied without a branch: a register of 2 becomes 1, one
        // of 3 becomes 1 ^ 0xEDB88320 = 0xEDB88321.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Overwrites four bytes in place, highest first; the string must already reach to at + 4. The
// value 100000 is 0x000186A0 and is written as 00 01 86 A0.
void PutBigEndian(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// In a PNG as written: the signature (8 bytes), then the header chunk (length, "IHDR", 13 bytes
// of data: width, height, ...; check value), then the image data chunks.
constexpr size_t kHeaderData = 16, kHeaderEnd = 33;

// The 300 x 20 strip's PNG spoilt in a way a decoder must refuse.
struct CorruptImage
{
    const char* file;
    // Gets the bytes of the intact strip and returns those of the spoilt file, leaving the
    // original untouched.
    std::function<std::string(const std::string& png)> make;
};
// The fixture writes a file for each entry and the tests walk the same table, so a new entry is
// tried without further changes. The entries range from no bytes at all to files whose chunks are
// well formed but whose content cannot be right.
const CorruptImage kCorruptImages[] = {
    {"corrupt-empty.png", [](const std::string&) { return std::string(); }},
    {"corrupt-signature-only.png", [](const std::string& png) { return png.substr(0, 8); }},
    {"corrupt-header-only.png", [](const std::string& png) { return png.substr(0, kHeaderEnd); }},
    {"corrupt-cut-in-data.png",
     [](const std::string& png) {
         // Keeps the chunk type and a quarter of what lies from the type to the end. With 120
         // bytes and the type at 40 that is 40 + 4 + 80 / 4 = 64 bytes, while the chunk's length
         // field still promises all of its data.
         const size_t data = png.find("IDAT");
         return png.substr(0, data == std::string::npos ? kHeaderEnd : data + 4 + (png.size() - data) / 4);
     }},
    {"corrupt-data.png",
     [](const std::string& png) {
         // The image data chunk's bytes made garbage, its check value made right again.
         std::string spoilt = png;
         // The position of the type is the anchor for the rest: the length lies in the four bytes
         // before it and the data starts four bytes after it. Without such a chunk the result is
         // an empty file.
         const size_t type = spoilt.find("IDAT");
         if (type == std::string::npos)
             return std::string();
         // Each byte goes through uint8_t first, since a plain char may be signed and a value from
         // 0x80 up would then fill the higher bits with ones. The bytes 00 00 01 2C give 300.
         const uint32_t length = uint32_t((uint8_t(spoilt[type - 4]) << 24) | (uint8_t(spoilt[type - 3]) << 16) |
                                          (uint8_t(spoilt[type - 2]) << 8) | uint8_t(spoilt[type - 1]));
         // Only the data is overwritten and its length stays, so the chunks behind it keep their
         // places. The bytes become A5, A4, A7 and so on, the index wrapping with the cast to
         // char.
         for (size_t i = 0; i < length; ++i)
             spoilt[type + 4 + i] = char(0xA5 ^ i);
         // The check value follows the data and covers type and data, but not the length. As it is
         // right again, a decoder cannot refuse the file by the checksum and has to notice that
         // the compressed data makes no sense.
         PutBigEndian(spoilt, type + 4 + length, ChunkCrc(spoilt.substr(type, 4 + length)));
         return spoilt;
     }},
    {"corrupt-huge.png",
     [](const std::string& png) {
         // A header of 100000 x 100000 pixels with a right check value, the strip's data after it.
         std::string spoilt = png;
         // Width and height are the first two numbers of the header data, at 16 and 20. Their
         // product of 10,000,000,000 pixels no longer fits into 32 bits.
         PutBigEndian(spoilt, kHeaderData, 100000);
         PutBigEndian(spoilt, kHeaderData + 4, 100000);
         // The header's check value is at 33 - 4 = 29 and covers the 17 bytes from 12 on: four of
         // type and 13 of data. Left as it was, it would give the decoder an easier reason to
         // refuse the file than the size.
         PutBigEndian(spoilt, kHeaderEnd - 4, ChunkCrc(spoilt.substr(12, 4 + 13)));
         return spoilt;
     }},
};

// Base of the panel fixtures. It puts the images into the skin source folder before a derived
// SetUp makes its panel, so the panel can list them, and it offers helpers that read and enter
// numbers in the panel's own units.
class PartPanels : public ColorPanels
{
protected:
    void SetUp() override
    {
        ColorPanels::SetUp();
        const std::filesystem::path images = skinFolder / "Images";
        std::filesystem::create_directories(images);
        // The spoilt files are all derived from this one, so nothing more is written when it
        // cannot be saved.
        ASSERT_TRUE(TestSupport::Gui::SavePng(TestSupport::Gui::Image::Filled(300, 20, 0xFF336699u),
                                              (images / "strip.png").string()));
        // Has the extension of an image but no PNG signature, so it is listed like the others and
        // fails only when it is decoded.
        std::ofstream(images / "broken.png") << "not an image";
        for (const CorruptImage& corrupt : kCorruptImages)
        {
            // The unnamed stream that writes the result is closed at the end of its statement, so
            // the file is complete before the next one is made and before a panel looks at the
            // folder.
            const std::string bytes = corrupt.make(ReadFile(images / "strip.png"));
            std::ofstream(images / corrupt.file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
    }

    // The whole number the panel reads.
    static double Value(const RCPtr<LNumericUpDown>& input) { return double(std::lround(input->GetMappedValue())); }
    // The input keeps its value normalized to 0 to 1. Mapping both ends gives the lowest and
    // highest number it accepts, whatever it holds at the moment.
    static std::pair<double, double> Range(const RCPtr<LNumericUpDown>& input)
    {
        return {input->NormalizedToValue(0), input->NormalizedToValue(1)};
    }
    // Converts with the range in force at the time of the call, so an earlier change of the range
    // matters. The input's change notification makes this count as an edit by the user.
    static void Enter(const RCPtr<LNumericUpDown>& input, double value)
    {
        input->SetValue(input->ValueToNormalized(value));
    }
    // Gives the index in the drop-down list. A negative result means that the text is not listed,
    // which several tests check first so that they do not select nothing by mistake.
    static int32_t ItemOf(const RCPtr<LComboBox>& box, const char16_t* text)
    {
        return box->GetListBox()->FindString(StringW(text), true);
    }
};

// Fixture of the visual part panel on its own. The controls are found by their paths in the skin,
// so the names there and here have to agree.
class PartPanel : public PartPanels
{
protected:
    void SetUp() override
    {
        PartPanels::SetUp();
        panel = Make<LPartEditPanel>(u"panelPart");
        ASSERT_TRUE(panel);
        const std::string body = "panelPartEditor/";
        name = PartAt<LComboBox>(panel, "panelNameCollapseButton/comboTextBoxPartName");
        image = PartAt<LComboBox>(panel, body + "panelImageSettingsEditor/comboBoxImageFile");
        usesImage = PartAt<LButton>(panel, body + "paneImageSettingsHeader/buttonUsesImageFile");
        left = PartAt<LNumericUpDown>(panel, body + "panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownX");
        top = PartAt<LNumericUpDown>(panel, body + "panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownY");
        width = PartAt<LNumericUpDown>(panel, body + "panelPartSize/numericUpDownWidth");
        height = PartAt<LNumericUpDown>(panel, body + "panelPartSize/numericUpDownHeight");
        resize = PartAt<LComboBox>(panel, body + "panelResizeType/comboBoxResizeType");
        colorizerEnable = PartAt<LButton>(panel, body + "colorizorPanel/panelHeader/buttonEnabled");
        // One missing control ends the set-up here, before a test can use a null pointer.
        ASSERT_TRUE(name && image && usesImage && left && top && width && height && resize && colorizerEnable);
        // Listening starts last, so reports sent while the panel was being made are not counted
        // and a test begins at 0.
        reports = NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
    }
    // The counter is null when SetUp ended early. It stops listening before the base fixture is
    // taken down.
    void TearDown() override
    {
        if (reports)
            reports->UnregisterAll();
        PartPanels::TearDown();
    }
    // Asks the panel for the part its inputs describe. It returns a value, so it can only record a
    // failed call; callers check the pointer before they use it.
    RCPtr<LVisualPartDescriptor> Built()
    {
        RCPtr<LVisualPartDescriptor> part;
        EXPECT_EQ(panel->GetVisualPart(part), S_OK);
        return part;
    }
    // An image part of the strip, made the way the user makes one.
    void ChooseStrip()
    {
        // The switch comes before the choice: an image chosen while images are off leaves the
        // panel with a colour part and does not take the image's size.
        usesImage->SetChecked(true);
        image->SetSelectedIndex(ItemOf(image, u"strip.png"));
    }

    RCPtr<LPartEditPanel> panel;
    RCPtr<LComboBox> name, image, resize;
    RCPtr<LButton> usesImage, colorizerEnable;
    RCPtr<LNumericUpDown> left, top, width, height;
    RCPtr<NotificationCounter> reports;
};

TEST_F(PartPanel, StartsWithOpenRangesAndTheFirstImageSelected)
{
    // Before a part or an image has been shown, width and height may go down to 0. Later tests
    // find 1 as their lowest value.
    for (const RCPtr<LNumericUpDown>& input : {left, top, width, height})
        EXPECT_EQ(Range(input), std::make_pair(0.0, 9999.0));
    EXPECT_EQ(image->GetSelectedIndex(), 0);
    EXPECT_GE(ItemOf(image, u"strip.png"), 0);
    EXPECT_GE(ItemOf(image, u"broken.png"), 0);
    // The three entries are the resize types 0 to 2, which the parts store as the same numbers.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(resize->GetListBox()->GetItemText(i).IsEmpty()) << i;
}

TEST_F(PartPanel, ChoosingAnImageTakesItsSizeAndReportsOnce)
{
    usesImage->SetChecked(true);
    // Moves the offset away from 0, so that its return to 0 shows that choosing an image resets
    // it.
    Enter(left, 7);
    const int before = reports->count;
    image->SetSelectedIndex(ItemOf(image, u"strip.png"));
    // The choice changes offsets, sizes and ranges together, yet a listener hears of it once.
    EXPECT_EQ(reports->count, before + 1);
    EXPECT_EQ(Value(left), 0);
    EXPECT_EQ(Value(top), 0);
    EXPECT_EQ(Value(width), 300);
    EXPECT_EQ(Value(height), 20);
    // The highest width is the image's width less the left offset, here 300 - 0, and the height
    // follows the same rule with 20.
    EXPECT_EQ(Range(width), std::make_pair(1.0, 300.0));
    EXPECT_EQ(Range(height), std::make_pair(1.0, 20.0));
    RCPtr<LVisualPartDescriptor> part = Built();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetSize(), (PointT<int32_t>{300, 20}));
    EXPECT_FALSE(part->GetMask().HasImage());
}

TEST_F(PartPanel, AnImageThatCannotBeDecodedLeavesTheNumbersAndReportsNothing)
{
    ChooseStrip();
    // 120 differs from the strip's own 300, so a size taken again from an image would be noticed.
    Enter(width, 120);
    const int before = reports->count;
    image->SetSelectedIndex(ItemOf(image, u"broken.png"));
    EXPECT_EQ(reports->count, before);
    EXPECT_EQ(Value(width), 120);
    EXPECT_EQ(Value(height), 20);
    EXPECT_EQ(Range(width), std::make_pair(1.0, 300.0));
    EXPECT_EQ(Range(height), std::make_pair(1.0, 20.0));
}

TEST_F(PartPanel, ImagesSpoiltInOtherWaysLeaveTheNumbersAndReportNothing)
{
    // The strip and the width are set once for the whole loop. Each spoilt file has to leave them
    // as they are, or the later rounds fail as well.
    ChooseStrip();
    Enter(width, 120);
    for (const CorruptImage& corrupt : kCorruptImages)
    {
        SCOPED_TRACE(corrupt.file);
        const int before = reports->count;
        const int32_t item = ItemOf(image, StringW(corrupt.file).GetString());
        // A file missing from the list would leave the numbers alone too, so it must be there for
        // the checks below to mean anything.
        ASSERT_GE(item, 0);
        image->SetSelectedIndex(item);
        EXPECT_EQ(reports->count, before);
        EXPECT_EQ(Value(width), 120);
        EXPECT_EQ(Value(height), 20);
        EXPECT_EQ(Range(width), std::make_pair(1.0, 300.0));
        EXPECT_EQ(Range(height), std::make_pair(1.0, 20.0));
    }
}

TEST_F(PartPanel, AnImageThatCannotBeDecodedIsNotKeptForTheNextEdit)
{
    // Seven files in all: the text file and the six spoilt PNGs. The widths entered run from 51 to
    // 57, all within the strip's 300.
    std::vector<const char*> files = {"broken.png"};
    for (const CorruptImage& corrupt : kCorruptImages)
        files.push_back(corrupt.file);
    int32_t newWidth = 50;
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        // Each round starts with the good image, so the bad file is always picked while the strip
        // is shown.
        ChooseStrip();
        ++newWidth; // another than before, so that entering it is a change
        const int32_t item = ItemOf(image, StringW(file).GetString());
        ASSERT_GE(item, 0);
        image->SetSelectedIndex(item);
        EXPECT_EQ(Narrow(image->GetText()), "strip.png") << "the image shown before selected again";
        // Taken after the failed choice, so that the one report expected below belongs to the edit
        // of the width.
        const int before = reports->count;
        Enter(width, newWidth);
        EXPECT_EQ(reports->count, before + 1);
        EXPECT_EQ(Range(width), std::make_pair(1.0, 300.0));
        RCPtr<LVisualPartDescriptor> part = Built();
        ASSERT_TRUE(part);
        // The box could show the right name while the panel still held the bad file. The part
        // built after the edit proves which image is really used, and its region has the new
        // width.
        EXPECT_EQ(Narrow(VX::File::GetFileName(part->GetImage().mFileName)), "strip.png");
        EXPECT_EQ(part->GetImage().mRect.width, newWidth);
    }
}

TEST_F(PartPanel, RaisingLeftLimitsAndClampsTheWidth)
{
    ChooseStrip();
    struct Case
    {
        double left, expectedWidth, widthMax;
    };
    // The order matters, since each case starts from the width the last one left. Left 100 leaves
    // 300 - 100 = 200 and cuts the width from 300 to 200, left 250 cuts it to 50. Back at 0 the
    // limit is 300 again, but the width stays 50: a wider range does not bring a lost value back.
    for (const Case& c : {Case{100, 200, 200}, Case{250, 50, 50}, Case{0, 50, 300}})
    {
        Enter(left, c.left);
        EXPECT_EQ(Range(width).second, c.widthMax) << c.left;
        EXPECT_EQ(Value(width), c.expectedWidth) << c.left;
    }
}

TEST_F(PartPanel, WithoutAnImageItIsAColourPartWithAColorizerThatCannotBeSwitchedOff)
{
    ChooseStrip();
    // The strip stays selected in its box; only the switch says that it is not used.
    usesImage->SetChecked(false);
    Enter(width, 40);
    RCPtr<LVisualPartDescriptor> part = Built();
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->GetImage().HasImage()) << "the selected image ignored";
    EXPECT_TRUE(part->GetColorizer());
    EXPECT_EQ(part->GetSize().x, 40);
    // The colorizer is on and its button disabled, so the user cannot end up with a part that has
    // neither an image nor a colour.
    EXPECT_EQ(colorizerEnable->GetValue(), 1);
    EXPECT_FALSE(colorizerEnable->IsEnabled(false));
}

TEST_F(PartPanel, SwitchingTheImageEitherWayReportsOnce)
{
    ChooseStrip();
    // Unchecking the image now changes a second button as well. Without this starting point a
    // single report would say nothing about the two changes being joined.
    ASSERT_EQ(colorizerEnable->GetValue(), 0) << "the colorizer off, so that unchecking switches it on";
    int before = reports->count;
    usesImage->SetChecked(false);
    EXPECT_EQ(reports->count, before + 1);
    EXPECT_EQ(colorizerEnable->GetValue(), 1);
    before = reports->count;
    usesImage->SetChecked(true);
    EXPECT_EQ(reports->count, before + 1);
    EXPECT_EQ(colorizerEnable->GetValue(), 0);
}

TEST_F(PartPanel, AColourPartHasOpenRangesWhateverImageIsSelected)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    // Two ways to the same state, an image selected but not used: switched off after the choice,
    // or chosen while already off.
    const Case cases[] = {
        {"the image unchecked after choosing it",
         [this] {
             ChooseStrip();
             usesImage->SetChecked(false);
         }},
        {"an image chosen while images are off",
         [this] {
             ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
             image->SetSelectedIndex(ItemOf(image, u"strip.png"));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Brings the panel back to the default part, so that the second case does not start with
        // what the first one left.
        ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
        c.make();
        ASSERT_FALSE(usesImage->IsOn());
        // The strip would limit the sizes to 300 and 20. The 500 and 400 entered next exceed both,
        // so a limit left over from the image would cut them.
        EXPECT_EQ(Range(width), std::make_pair(1.0, 9999.0));
        EXPECT_EQ(Range(height), std::make_pair(1.0, 9999.0));
        Enter(width, 500);
        Enter(height, 400);
        EXPECT_EQ(Value(width), 500);
        EXPECT_EQ(Value(height), 400);
        RCPtr<LVisualPartDescriptor> part = Built();
        ASSERT_TRUE(part);
        EXPECT_FALSE(part->GetImage().HasImage());
        EXPECT_EQ(part->GetSize(), (PointT<int32_t>{500, 400}));
    }
}

TEST_F(PartPanel, CheckingTheImageSwitchesTheColorizerOff)
{
    // The default part has a colorizer, so it is on before the image is checked.
    ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
    usesImage->SetChecked(true);
    EXPECT_EQ(colorizerEnable->GetValue(), 0);
    RCPtr<LVisualPartDescriptor> part = Built();
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->GetColorizer());
}

TEST_F(PartPanel, NoPartShowsOpaqueBlackSixteenSquareTiled)
{
    ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
    // Showing a part through SetVisualPart is the program's doing and sends no report; those are
    // kept for edits.
    EXPECT_EQ(reports->count, 0);
    RCPtr<LVisualPartDescriptor> part = Built();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetSize(), (PointT<int32_t>{16, 16}));
    EXPECT_EQ(part->GetResizeType(), 1);
    EXPECT_EQ(part->GetAlphaModifier(), 1.0f);
    EXPECT_FALSE(part->GetImage().HasImage());
    ASSERT_TRUE(part->GetColorizer());
    EXPECT_EQ(part->GetColorizer()->GetColor().ToARGB(), 0xFF000000u);
}

TEST_F(PartPanel, AnotherChangeBuildsTheSameRegisteredPartForEqualInputsAndShowsItsName)
{
    ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
    // The default width is 16, so 33 is a real change and is reported.
    Enter(width, 33);
    EXPECT_EQ(reports->count, 1);
    RCPtr<LVisualPartDescriptor> first = Built();
    ASSERT_TRUE(first);
    // Parts come from a registry that returns the same object for equal values. Comparing pointers
    // therefore compares whole parts, here and in the other tests.
    EXPECT_EQ(Built().Get(), first.Get());
    EXPECT_EQ(Narrow(name->GetText()), Narrow(first->GetName()));
    EXPECT_EQ(name->GetSelectedIndex(), -1) << "an anonymous part is no item";
}

TEST_F(PartPanel, ALargerPartIsShownWithItsOwnRanges)
{
    ChooseStrip();
    // Leaves 300 - 290 = 10 as the highest width. The part shown next is 500 wide and would be cut
    // to 10 if its values were set before the old range was lifted.
    Enter(left, 290);
    ASSERT_EQ(Range(width).second, 10);
    RCPtr<LColorizer> red =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFFFF0000u), LColorizer::Solid, {}, 0, 0, 0, 0);
    RCPtr<LVisualPartDescriptor> big =
        LVisualPartDescriptor::FindOrCreateColorPart(red, {500, 400}, 0, 1.0f, ImageRegion());
    ASSERT_EQ(panel->SetVisualPart(big), S_OK);
    EXPECT_EQ(Value(width), 500);
    EXPECT_EQ(Value(height), 400);
    EXPECT_EQ(Built().Get(), big.Get()) << "the next edit stores the part shown, not a clamped one";
}

// An edit changes the value edited alone: the mask the panel does not edit, the extent and the
// alpha modifier it shows clamped and the named gradient whose points it shows clamped stay as
// loaded; stepping a value, or a channel of the colour, and back gives back the named part.
TEST_F(PartPanel, AnEditKeepsTheMaskTheNamesAndTheValuesOutsideTheRangesItDidNotTouch)
{
    // The points at -12000 and 12000 lie outside what the panel can show, as do the width of 12000
    // and the alpha modifier of 1.5 given to the part below.
    const RCPtr<LColorizer> band =
        LColorizer::RegisterNamed(StringW(u"Test.Band"), ColorRGBA::FromARGB(0x80336699u), LColorizer::LinearGradient,
                                  ColorRGBA::FromARGB(0xFFFF0000u), -12000, 0.5f, 12000, 1);
    ASSERT_TRUE(band);
    const ImageRegion mask{StringW((skinFolder / "Images/strip.png").string().c_str()), {0, 0, 4, 3}};
    const RCPtr<LVisualPartDescriptor> named =
        LVisualPartDescriptor::RegisterNamedColorPart(u"Test.Band", band, {12000, 3}, 1, 1.5f, mask);
    ASSERT_TRUE(named);
    ASSERT_EQ(panel->SetVisualPart(named), S_OK);
    // Only the height goes from 3 to 4. A panel that rebuilt the part from its inputs alone would
    // store the clamped width, modifier and gradient points along with it.
    Enter(height, 4);
    RCPtr<LVisualPartDescriptor> part = Built();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetSize(), (PointT<int32_t>{12000, 4}));
    EXPECT_TRUE(part->GetMask() == mask);
    EXPECT_EQ(part->GetAlphaModifier(), 1.5f);
    EXPECT_EQ(part->GetColorizer().Get(), band.Get());
    // With the old height all values equal those of the named part again, so the registry has to
    // return that very object and not an anonymous twin.
    Enter(height, 3);
    EXPECT_EQ(Built().Get(), named.Get());
    const std::string colour = "panelPartEditor/colorizorPanel/panelEditColorizer/colorSelector/rgbPanel/";
    // Value rounds to a whole number, which is raised by 1 and then entered again. The trip
    // through the input's units must end at exactly the loaded colour; a neighbouring one would
    // give another colorizer and so another part.
    for (const char* channel : {"numericUpDownR", "numericUpDownA"})
    {
        RCPtr<LNumericUpDown> input = PartAt<LNumericUpDown>(panel, colour + channel);
        ASSERT_TRUE(input) << channel;
        const double shown = Value(input);
        Enter(input, shown + 1);
        Enter(input, shown);
        EXPECT_EQ(Built().Get(), named.Get()) << channel;
    }
}

TEST_F(PartPanel, NamedPartsAreSelectedAndPickingOneShowsItAndReports)
{
    RCPtr<LColorizer> green =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF00FF00u), LColorizer::Solid, {}, 0, 0, 0, 0);
    // Registered before the panel shows a part, since that is when the name box takes over the
    // names.
    RCPtr<LVisualPartDescriptor> named =
        LVisualPartDescriptor::RegisterNamedColorPart(u"Test.Green", green, {12, 8}, 2, 1.0f, ImageRegion());
    ASSERT_TRUE(named);
    ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
    EXPECT_GE(ItemOf(name, u"Test.Green"), 0);
    name->SetSelectedIndex(ItemOf(name, u"Test.Green"));
    // Picking a name counts as an edit and is reported, though the part is loaded just as
    // SetVisualPart would load it.
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(Built().Get(), named.Get());
    EXPECT_EQ(Value(width), 12);
    EXPECT_EQ(resize->GetSelectedIndex(), 2);
}

// The name box lists the named parts as they were when a part was last shown: a part gone from
// the registry since then is still listed, and its name, picked or typed, is found nowhere.
// A listener of the width fails while a part is shown: the error reaches the caller, and the
// panel still hears the user's next edit.
TEST_F(PartPanel, AnErrorWhileAPartIsShownLeavesItHearingItsInputs)
{
    RCPtr<LColorizer> red =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFFFF0000u), LColorizer::Solid, {}, 0, 0, 0, 0);
    // Showing the part changes the width to 40, which calls this listener in the middle of the
    // loading.
    RCPtr<NotificationCounter> failing = NotificationCounter::Listen(width, u"NID_VALUE_CHANGE");
    failing->onReceive = [](const RCPtr<LRefCountedObject>&) { VX_THROW_RUNTIME_ERROR("a listener failed"); };
    EXPECT_THROW(
        panel->SetVisualPart(LVisualPartDescriptor::FindOrCreateColorPart(red, {40, 30}, 0, 1.0f, ImageRegion())),
        std::runtime_error);
    failing->UnregisterAll();
    // Proves that the exception came from the listener. Nothing was reported by the panel itself
    // up to here.
    ASSERT_EQ(failing->count, 1) << "the error came while the part was shown";
    EXPECT_EQ(reports->count, 0);
    // If the panel ignores its inputs while it shows a part, it has to end that on an exception
    // too; otherwise this edit would go unheard and the count would stay 0.
    SelectorParts::Enter(height, 12);
    EXPECT_EQ(reports->count, 1);
}

TEST_F(PartPanel, ANameFoundNowhereShowsTheDefaultPartAndReportsOnce)
{
    RCPtr<LColorizer> black = LColorizer::FindOrCreate(ColorRGBA{0, 0, 0, 1}, LColorizer::Solid, {}, 0, 0, 0, 0);
    const RCPtr<LVisualPartDescriptor> defaultPart =
        LVisualPartDescriptor::FindOrCreateColorPart(black, {16, 16}, 1, 1.0f, ImageRegion());
    RCPtr<LColorizer> red =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFFFF0000u), LColorizer::Solid, {}, 0, 0, 0, 0);
    // Differs from the default part in size, resize type and colour, so a value left over from it
    // would be seen in the checks.
    const RCPtr<LVisualPartDescriptor> shown =
        LVisualPartDescriptor::FindOrCreateColorPart(red, {500, 400}, 0, 1.0f, ImageRegion());
    struct Case
    {
        const char* what;
        const char16_t* gone;
        // Gets the vanished name and enters it in one of the two ways the name box offers.
        std::function<void(const char16_t*)> enter;
    };
    const Case cases[] = {
        {"picked from the list", u"Test.GonePicked",
         [this](const char16_t* gone) { name->SetSelectedIndex(ItemOf(name, gone)); }},
        {"typed", u"Test.GoneTyped",
         [this](const char16_t* gone) {
             RCPtr<LTextBox> box = name->GetTextBox();
             ASSERT_TRUE(box);
             box->ReplaceText(StringW(gone), false);
             box->Validate();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RCPtr<LVisualPartDescriptor> gone =
            LVisualPartDescriptor::RegisterNamedColorPart(c.gone, red, {7, 7}, 2, 1.0f, ImageRegion());
        ASSERT_TRUE(gone);
        // Fills the name box while the part still exists. The order of registering, showing and
        // letting go is what leaves a listed name with no part behind it.
        ASSERT_EQ(panel->SetVisualPart(shown), S_OK);
        ASSERT_GE(ItemOf(name, c.gone), 0);
        gone = nullptr; // its last holder lets go, and the registry with it
        // Makes sure that the name cannot be found in the storage either, or the panel would have
        // a part to show.
        ASSERT_FALSE(LVisualPartDescriptor::FindByName(StringW(c.gone), /*askStorage*/ true));
        const int before = reports->count;
        c.enter(c.gone);
        EXPECT_EQ(reports->count, before + 1);
        EXPECT_EQ(Value(width), 16);
        EXPECT_EQ(Value(height), 16);
        EXPECT_EQ(resize->GetSelectedIndex(), 1);
        EXPECT_FALSE(usesImage->IsOn());
        // The panel must offer the registered default part itself, not merely show its size.
        EXPECT_EQ(Built().Get(), defaultPart.Get());
    }
}

TEST_F(PartPanel, TheRenameCommandRenamesTheRegistryEntryWithoutAReport)
{
    RCPtr<LColorizer> blue =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF0000FFu), LColorizer::Solid, {}, 0, 0, 0, 0);
    int index = 0;
    for (const RenameCase& c : kRenameCases)
    {
        SCOPED_TRACE(c.what);
        // Gives each case names of its own, CaseA. to CaseE., so that a name registered in one
        // round cannot get in the way of the next.
        const std::u16string prefix = u"Case" + std::u16string(1, char16_t(u'A' + index++)) + u".";
        const StringW current((prefix + u"Part").c_str());
        // In the second case Other becomes CaseB.Other, the name held by another part below. The
        // empty name and the one with an asterisk go in unchanged, since a prefix would turn them
        // into valid names.
        const StringW typed(c.typed[0] && c.typed[0] != u'*' ? (prefix + c.typed).c_str() : c.typed);
        // The index was raised above, so the first case uses {1, 3}, {1, 4} and {1, 5}. The
        // different heights keep the three parts from being one and the same registry entry.
        RCPtr<LVisualPartDescriptor> part =
            LVisualPartDescriptor::RegisterNamedColorPart(current, blue, {index, 3}, 0, 1.0f, ImageRegion());
        // Held, so that its name stays in use.
        RCPtr<LVisualPartDescriptor> other = LVisualPartDescriptor::RegisterNamedColorPart(
            StringW((prefix + u"Other").c_str()), blue, {index, 4}, 0, 1.0f, ImageRegion());
        ASSERT_TRUE(other);
        RCPtr<LVisualPartDescriptor> anonymous =
            LVisualPartDescriptor::FindOrCreateColorPart(blue, {index, 5}, 0, 1.0f, ImageRegion());
        ASSERT_TRUE(anonymous);
        // A leading asterisk marks the name of an anonymous part.
        ASSERT_EQ(Narrow(anonymous->GetName()).substr(0, 1), "*");
        ASSERT_EQ(panel->SetVisualPart(part), S_OK);
        ASSERT_EQ(Narrow(name->GetText()), Narrow(current));
        const GivenToDialog given =
            RunRename(panel, name, typed, c.result, {current, other->GetName(), anonymous->GetName()});
        EXPECT_EQ(given.title, "Rename Visual Part");
        EXPECT_EQ(given.current, Narrow(current));
        EXPECT_EQ(given.missing, std::vector<std::string>()) << "every name, the anonymous ones too";
        // The part keeps its values and only its name changes, so there is nothing for a listener
        // to take over.
        EXPECT_EQ(reports->count, 0);
        EXPECT_EQ(Narrow(part->GetName()), Narrow(c.renamed ? typed : current));
        EXPECT_EQ(Narrow(name->GetText()), Narrow(part->GetName())) << "the part's name selected";
        EXPECT_EQ(name->GetSelectedIndex(), ItemOf(name, part->GetName().GetString()));
    }
}

TEST_F(PartPanel, ShowingAPartLeavesItCollapsedAndTheButtonsExpandAndHideIt)
{
    const std::string body = "panelPartEditor/";
    // The positions matter below: 0 and 1 are the image's header and settings, 2 the size, 3 the
    // resize type, 4 and 5 the mask's header and settings.
    std::vector<RCPtr<LControl>> rows;
    for (const char* row : {"paneImageSettingsHeader", "panelImageSettingsEditor", "panelPartSize", "panelResizeType",
                            "panelAlphaMaskSettingsHeader", "panelAlphaMaskSetingsEditor"})
        rows.push_back(PartAt<LControl>(panel, body + row));
    RCPtr<LButton> expand = PartAt<LButton>(panel, "panelNameCollapseButton/buttonExpandCollapse");
    RCPtr<LButton> usesMask = PartAt<LButton>(panel, body + "panelAlphaMaskSettingsHeader/buttonUsesAlphaMask");
    RCPtr<LControl> header = PartAt<LControl>(panel, "panelHeader");
    ASSERT_TRUE(expand && usesMask && header);
    // Both directions are asked, so a row that is moving neither way, or is said to move both
    // ways, fails either check.
    auto collapsing = [](const RCPtr<LControl>& row) { return row->IsCollapsing(1) && !row->IsExpanding(1); };
    auto expanding = [](const RCPtr<LControl>& row) { return row->IsExpanding(1) && !row->IsCollapsing(1); };

    ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
    for (const RCPtr<LControl>& row : rows)
        EXPECT_TRUE(collapsing(row)) << Narrow(row->GetName());
    expand->SetChecked(true);
    // Without an image and a mask their settings stay collapsed.
    for (size_t i : {0u, 2u, 3u, 4u})
        EXPECT_TRUE(expanding(rows[i])) << Narrow(rows[i]->GetName());
    EXPECT_TRUE(collapsing(rows[1]));
    EXPECT_TRUE(collapsing(rows[5]));
    // Opens the mask's settings without choosing an image for the mask, and is the one edit in
    // this test that is reported.
    usesMask->SetChecked(true);
    EXPECT_TRUE(expanding(rows[5]));
    EXPECT_EQ(panel->SetHidden(true), S_OK);
    EXPECT_TRUE(collapsing(header));
    for (const RCPtr<LControl>& row : rows)
        EXPECT_TRUE(collapsing(row)) << Narrow(row->GetName());
    EXPECT_EQ(panel->SetHidden(false), S_OK);
    // The panel was expanded before it was hidden, and showing it again returns to that state
    // without another press of the button.
    EXPECT_TRUE(expanding(header));
    EXPECT_TRUE(expanding(rows[0]));
    EXPECT_EQ(reports->count, 1) << "the mask button's change alone";
}

// Fixture of the panel for lists of docked parts. The buttons and inputs of the docking section
// are kept in vectors with one common order, so index 1 is the left edge in each of them.
class NonClientListPanel : public PartPanels
{
protected:
    void SetUp() override
    {
        PartPanels::SetUp();
        panel = Make<LNonClientListEditPanel>(u"panelNonClientList");
        ASSERT_TRUE(panel);
        name = PartAt<LComboBox>(panel, "panelNameCollapseButton/comboTextBoxName");
        expand = PartAt<LButton>(panel, "panelNameCollapseButton/buttonExpandCollapse");
        override_ = PartAt<LButton>(panel, "panelHeader/buttonOverrideNonClientList");
        docked = PartAt<LComboBox>(panel, "panelDockedPartSelection/comboBoxShowDockedPart");
        count = PartAt<LLabel>(panel, "panelDockedPartSelection/labelNumberDockedParts");
        remove = PartAt<LButton>(panel, "panelDockedPartSelection/buttonRemoveDockedPart");
        const std::string docking = "panelEditNonClientList/panelDocking/";
        // The same word ends the names of a button and of its input, so both vectors are filled
        // side by side. The captions cover the first four entries only.
        for (const char* edge : {"Top", "Left", "Bottom", "Right", "Width", "Height"})
        {
            edges.push_back(PartAt<LButton>(panel, docking + "buttonEnabled" + edge));
            inputs.push_back(PartAt<LNumericUpDown>(panel, docking + "numericUpDownDocking" + edge));
        }
        for (const char* caption : {"labelTopOffset", "labelLeftOffset", "labelBottomOffset", "labelRightOffset"})
            captions.push_back(PartAt<LControl>(panel, docking + caption));
        ASSERT_TRUE(name && expand && override_ && docked && count && remove);
        // As with the part panel, counting begins after the panel is made.
        reports = NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
    }
    void TearDown() override
    {
        if (reports)
            reports->UnregisterAll();
        PartPanels::TearDown();
    }
    // May return null without an error: that is the answer when the panel defines no list. Tests
    // that need a list check the pointer.
    RCPtr<LNonClientList> Shown() const
    {
        RCPtr<LNonClientList> list;
        EXPECT_EQ(panel->GetNonClientList(list), S_OK);
        return list;
    }
    // Makes a docked part of 10 x 6 with the same offset on its four sides. The flags add up from
    // 1 for left, 2 for top, 4 for right and 8 for bottom. Equal arguments lead to the same
    // registered object.
    static RCPtr<LDockedPart> Docked(uint32_t argb, int32_t flags, int32_t offset)
    {
        RCPtr<LColorizer> colour =
            LColorizer::FindOrCreate(ColorRGBA::FromARGB(argb), LColorizer::Solid, {}, 0, 0, 0, 0);
        LDockedPart::Offsets offsets;
        offsets.mFlags = flags;
        offsets.mLeft = offsets.mTop = offsets.mRight = offsets.mBottom = offset;
        return LDockedPart::FindOrCreate(
            LVisualPartDescriptor::FindOrCreateColorPart(colour, {10, 6}, 0, 1.0f, ImageRegion()), offsets);
    }
    // The list may sort its parts, so a position in the argument need not be the position in the
    // list.
    static RCPtr<LNonClientList> ListOf(std::initializer_list<RCPtr<LDockedPart>> parts)
    {
        RCPtrArray<LDockedPart> array;
        for (const RCPtr<LDockedPart>& part : parts)
            array.Add(part);
        return LNonClientList::FindOrCreate(array);
    }
    // Left, top and right, each with a colour and an offset of its own, so the three can be told
    // apart by any of them.
    RCPtr<LNonClientList> ThreeParts() const
    {
        return ListOf({Docked(0xFF110000u, 1, 1), Docked(0xFF220000u, 2, 2), Docked(0xFF330000u, 4, 3)});
    }

    RCPtr<LNonClientListEditPanel> panel;
    RCPtr<LComboBox> name, docked;
    RCPtr<LButton> expand, override_, remove;
    RCPtr<LLabel> count;
    std::vector<RCPtr<LButton>> edges;         // top, left, bottom, right, width, height
    std::vector<RCPtr<LNumericUpDown>> inputs; // the same order
    std::vector<RCPtr<LControl>> captions;     // top, left, bottom, right
    RCPtr<NotificationCounter> reports;
};

TEST_F(NonClientListPanel, OffsetsAndSizesHaveTheirRanges)
{
    // Offsets may be negative and so move a part outwards or inwards; a fixed width or height is
    // at least 1.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Range(inputs[i]), std::make_pair(-9999.0, 9999.0)) << i;
    for (size_t i = 4; i < 6; ++i)
        EXPECT_EQ(Range(inputs[i]), std::make_pair(1.0, 9999.0)) << i;
}

TEST_F(NonClientListPanel, NoListTheEmptyListAndAListWithoutPartsShowNone)
{
    RCPtrArray<LDockedPart> none;
    // No list can mean a null pointer, the shared empty list or a list made from an empty array.
    // Each is shown without and with the override.
    for (const RCPtr<LNonClientList>& list :
         {RCPtr<LNonClientList>(), LNonClientList::GetEmpty(), LNonClientList::FindOrCreate(none)})
        for (bool overrideMode : {false, true})
        {
            ASSERT_EQ(panel->SetNonClientList(list, overrideMode, true), S_OK);
            EXPECT_EQ(name->GetSelectedIndex(), 0);
            EXPECT_EQ(Narrow(name->GetListBox()->GetItemText(0)), "<No NonClientList defined>");
            EXPECT_EQ(docked->GetSelectedIndex(), -1);
            EXPECT_FALSE(expand->IsDisplayed(0));
            // The override needs a list to hold. With a null pointer the panel answers null even
            // when asked to override; with an empty list it answers the shared empty one.
            const bool overrideOn = overrideMode && list;
            EXPECT_EQ(Shown().Get(), overrideOn ? LNonClientList::GetEmpty().Get() : nullptr)
                << overrideMode << bool(list);
        }
    EXPECT_EQ(reports->count, 0);
}

TEST_F(NonClientListPanel, AListOfThreeShowsItsDockedPartsAndTheCount)
{
    ASSERT_EQ(panel->SetNonClientList(ThreeParts(), false, true), S_OK);
    ASSERT_EQ(docked->GetListBox()->GetItemCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Narrow(docked->GetListBox()->GetItemText(i)), "Docked Part " + std::to_string(i + 1));
    // Looks for the digit only, because the words around it belong to the skin.
    EXPECT_NE(Narrow(count->GetText()).find('3'), std::string::npos) << Narrow(count->GetText());
    EXPECT_TRUE(remove->IsEnabled(false));
    EXPECT_TRUE(expand->IsDisplayed(0));
    // With a single docked part there is nothing that may be removed, and the button says so.
    ASSERT_EQ(panel->SetNonClientList(ListOf({Docked(0xFF440000u, 8, 4)}), false, true), S_OK);
    EXPECT_FALSE(remove->IsEnabled(false));
    EXPECT_EQ(reports->count, 0);
}

TEST_F(NonClientListPanel, AddingAndRemovingLoadTheNewListAndReportIt)
{
    ASSERT_EQ(panel->SetNonClientList(ThreeParts(), false, true), S_OK);
    docked->SetSelectedIndex(1);
    ASSERT_EQ(panel->AddDockedPart(), S_OK);
    EXPECT_EQ(reports->count, 1);
    RCPtr<LNonClientList> added = Shown();
    ASSERT_EQ(added->GetDockedParts().GetCount(), 4u);
    // A list may hold the same docked part twice. That entries 2 and 3 are one object shows that
    // adding repeats the last part, not the selected one at 1.
    EXPECT_EQ(added->GetDockedParts().GetAt(2)->Get(), added->GetDockedParts().GetAt(3)->Get());
    EXPECT_EQ(docked->GetSelectedIndex(), 1) << "the selection kept";
    ASSERT_EQ(panel->RemoveDockedPart(), S_OK);
    EXPECT_EQ(reports->count, 2);
    EXPECT_EQ(Shown()->GetDockedParts().GetCount(), 3u);
}

TEST_F(NonClientListPanel, RemovingKeepsTheSelectionOnTheSameItemOrTheNewLast)
{
    struct Case
    {
        int32_t selected, expected;
    };
    // The index stays while it still exists. After removing one of three parts the highest index
    // is 1, so a selection of 2 moves to 1.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}})
    {
        SCOPED_TRACE(c.selected);
        ASSERT_EQ(panel->SetNonClientList(ThreeParts(), false, true), S_OK);
        docked->SetSelectedIndex(c.selected);
        const int before = reports->count;
        ASSERT_EQ(panel->RemoveDockedPart(), S_OK);
        EXPECT_EQ(reports->count, before + 1);
        const RCPtr<LNonClientList> list = Shown();
        ASSERT_EQ(list->GetDockedParts().GetCount(), 2u);
        EXPECT_EQ(docked->GetSelectedIndex(), c.expected);
        // The items are named by position, so they are numbered anew after a removal.
        EXPECT_EQ(Narrow(docked->GetText()), "Docked Part " + std::to_string(c.expected + 1));
        RCPtr<LVisualPartDescriptor> part;
        // With 0 and 1 selected the index does not change, but another docked part now stands
        // there. The part editor has to load it although the selection looks the same.
        ASSERT_EQ(PartAt<LPartEditPanel>(panel, "panelEditNonClientList/panelPart")->GetVisualPart(part), S_OK);
        EXPECT_EQ(part.Get(), list->GetDockedParts().GetAt(uint32_t(c.expected))->Get()->GetDescriptor().Get())
            << "the part editor shows the selected docked part";
    }
}

TEST_F(NonClientListPanel, ALastDockedPartIsNeverRemoved)
{
    RCPtr<LNonClientList> one = ListOf({Docked(0xFF550000u, 1, 0)});
    ASSERT_EQ(panel->SetNonClientList(one, false, true), S_OK);
    // The call succeeds and does nothing, so the same list object is still shown and no report is
    // sent.
    ASSERT_EQ(panel->RemoveDockedPart(), S_OK);
    EXPECT_EQ(Shown().Get(), one.Get());
    EXPECT_EQ(reports->count, 0);
}

TEST_F(NonClientListPanel, ChangingAnOffsetLoadsAListDifferingOnlyThere)
{
    RCPtr<LNonClientList> three = ThreeParts();
    ASSERT_EQ(panel->SetNonClientList(three, false, true), S_OK);
    docked->SetSelectedIndex(0);
    // The list gives access to constant objects only, while the pointer type here wants a plain
    // one. Nothing is changed through it.
    const RCPtr<LDockedPart> before =
        RCPtr<LDockedPart>(const_cast<LDockedPart*>(three->GetDockedParts().GetAt(0)->Get()));
    const int32_t flags = before->GetOffsets().mFlags;
    // The left offset is the one edited next, so the part must be docked at that edge.
    ASSERT_TRUE(flags & LDockedPart::DockLeft);
    Enter(inputs[1], 77);
    EXPECT_EQ(reports->count, 1);
    RCPtr<LNonClientList> changed = Shown();
    ASSERT_TRUE(changed);
    ASSERT_NE(changed.Get(), three.Get());
    ASSERT_EQ(changed->GetDockedParts().GetCount(), 3u);
    // Counts the positions that hold another object, each comparison adding 0 or 1. Parts are
    // shared through the registry, so an unchanged one is the same object in both lists.
    int differing = 0;
    for (uint32_t i = 0; i < 3; ++i)
        differing += changed->GetDockedParts().GetAt(i)->Get() != three->GetDockedParts().GetAt(i)->Get();
    EXPECT_EQ(differing, 1);
    // The edited list is a new anonymous one, whose name is shown as text but is no item of the
    // box.
    EXPECT_EQ(Narrow(name->GetText()).substr(0, 1), "*");
    EXPECT_EQ(name->GetSelectedIndex(), -1);
}

// An offset edited alone changes that offset alone: the others, shown clamped, and the docked
// part's named visual part with its named colorizer stay as loaded; an offset stepped and back
// gives back the loaded list.
TEST_F(NonClientListPanel, AnOffsetEditedAloneKeepsTheOthersAndTheNamedPart)
{
    const RCPtr<LColorizer> band =
        LColorizer::RegisterNamed(StringW(u"Test.Frame"), ColorRGBA::FromARGB(0x80336699u), LColorizer::LinearGradient,
                                  ColorRGBA::FromARGB(0xFFFF0000u), 0, 0, 1, 1);
    const RCPtr<LVisualPartDescriptor> part =
        LVisualPartDescriptor::RegisterNamedColorPart(u"Test.Frame", band, {4, 3}, 1, 1.5f, ImageRegion());
    ASSERT_TRUE(band && part);
    LDockedPart::Offsets offsets;
    // The flags give 1 + 2 + 4 = 7. The bottom edge is left out on purpose for the check below,
    // and its offset of 7 is hidden from the user.
    offsets.mFlags = LDockedPart::DockLeft | LDockedPart::DockTop | LDockedPart::DockRight;
    offsets.mLeft = 12000;
    offsets.mTop = 2;
    offsets.mRight = -12000;
    offsets.mBottom = 7;
    offsets.mHasHeight = true;
    offsets.mHeight = 12000;
    const RCPtr<LNonClientList> loaded = ListOf({LDockedPart::FindOrCreate(part, offsets)});
    ASSERT_EQ(panel->SetNonClientList(loaded, false, true), S_OK);
    // The input shows 9999 for a stored 12000. This is the value that must not find its way into
    // the list with the next edit.
    EXPECT_EQ(Value(inputs[1]), 9999);
    Enter(inputs[0], 3);
    RCPtr<LNonClientList> changed = Shown();
    ASSERT_TRUE(changed && changed->GetDockedParts().GetCount() == 1u);
    const LDockedPart& docked = **changed->GetDockedParts().GetAt(0);
    // A copy of the loaded offsets with one number replaced, so the comparison covers every value
    // the text contains, the fixed height of 12000 among them.
    LDockedPart::Offsets expected = offsets;
    expected.mTop = 3;
    EXPECT_EQ(Narrow(docked.GetOffsets().ToString()), Narrow(expected.ToString()));
    EXPECT_EQ(docked.GetOffsets().mBottom, 7) << "an undocked edge keeps its offset";
    EXPECT_EQ(docked.GetDescriptor().Get(), part.Get());
    Enter(inputs[0], 2);
    EXPECT_EQ(Shown().Get(), loaded.Get());
}

// The docked parts of the list but the one at `except`, as a sorted multiset of objects.
std::vector<const LDockedPart*> AllBut(const RCPtr<LNonClientList>& list, int32_t except)
{
    // Sorting by address has no meaning of its own; it only makes two lists comparable without
    // regard to their order. Parts that occur twice stay in twice.
    std::vector<const LDockedPart*> rest;
    const ConstRCPtrArray<LDockedPart>& held = list->GetDockedParts();
    for (int32_t i = 0; i < int32_t(held.GetCount()); ++i)
        if (i != except)
            rest.push_back(held.GetAt(uint32_t(i))->Get());
    std::sort(rest.begin(), rest.end());
    return rest;
}

TEST_F(NonClientListPanel, TheSelectionFollowsTheEditedDockedPartWhereverTheListSortsIt)
{
    RCPtr<LNumericUpDown> partWidth = PartAt<LNumericUpDown>(
        panel, "panelEditNonClientList/panelPart/panelPartEditor/panelPartSize/numericUpDownWidth");
    RCPtr<LNumericUpDown> partHeight = PartAt<LNumericUpDown>(
        panel, "panelEditNonClientList/panelPart/panelPartEditor/panelPartSize/numericUpDownHeight");
    ASSERT_TRUE(partWidth && partHeight);
    // Three docked parts with one visual part between them, told apart by their flags alone. An
    // edit of one must not reach the others through the shared part.
    auto sharedPart = [] {
        return ListOf({Docked(0xFF770000u, 1, 0), Docked(0xFF770000u, 2, 0), Docked(0xFF770000u, 4, 0)});
    };
    auto threeParts = [this] { return ThreeParts(); };
    struct Case
    {
        const char* what;
        std::function<RCPtr<LNonClientList>()> list;
        int32_t selected;
        std::function<void()> edit;
        // Recognises the edited docked part by its new value, which none of the others has.
        std::function<bool(const LDockedPart&)> edited;
    };
    // Some edits change the part and some the docking, since both may move the entry in the list.
    // Top added to left gives 1 + 2 = 3, bottom added to left gives 1 + 8 = 9, next to the others'
    // flags 2 and 4.
    const Case cases[] = {
        {"the first part made wider", threeParts, 0, [&] { Enter(partWidth, 40); },
         [](const LDockedPart& d) { return d.GetDescriptor()->GetSize().x == 40; }},
        {"the last part made narrower", threeParts, 2, [&] { Enter(partWidth, 3); },
         [](const LDockedPart& d) { return d.GetDescriptor()->GetSize().x == 3; }},
        {"top checked on the first of a shared part", sharedPart, 0, [&] { edges[0]->SetChecked(true); },
         [](const LDockedPart& d) { return d.GetOffsets().mFlags == 3; }},
        {"bottom checked on the first of a shared part", sharedPart, 0, [&] { edges[2]->SetChecked(true); },
         [](const LDockedPart& d) { return d.GetOffsets().mFlags == 9; }},
        {"a left offset of the middle part", threeParts, 1, [&] { Enter(inputs[1], 7); },
         [](const LDockedPart& d) { return d.GetOffsets().mLeft == 7; }},
        {"a fixed width on the last of a shared part", sharedPart, 2, [&] { edges[4]->SetChecked(true); },
         [](const LDockedPart& d) { return d.GetOffsets().mHasWidth; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RCPtr<LNonClientList> original = c.list();
        ASSERT_EQ(panel->SetNonClientList(original, false, true), S_OK);
        docked->SetSelectedIndex(c.selected);
        const int before = reports->count;

        c.edit();
        EXPECT_EQ(reports->count, before + 1);
        const RCPtr<LNonClientList> first = Shown();
        ASSERT_TRUE(first);
        ASSERT_NE(first.Get(), original.Get());
        // The new index is asked of the panel and not assumed, because the edited entry may have
        // moved.
        const int32_t at = docked->GetSelectedIndex();
        ASSERT_GE(at, 0);
        ASSERT_LT(at, int32_t(first->GetDockedParts().GetCount()));
        const LDockedPart& firstEdited = *first->GetDockedParts().GetAt(uint32_t(at))->Get();
        EXPECT_TRUE(c.edited(firstEdited)) << "the selection holds the edited docked part";
        // Each side leaves out the edited part at its own position, so equality means that no
        // other docked part was touched, lost or doubled.
        EXPECT_EQ(AllBut(first, at), AllBut(original, c.selected)) << "the others unchanged";
        EXPECT_EQ(Value(partWidth), firstEdited.GetDescriptor()->GetSize().x) << "the part editor shows it";

        // If the selection had stayed on the old index while the list was sorted anew, this edit
        // would land in a neighbour. The checks below want the first change and the height of 9 in
        // the same docked part.
        Enter(partHeight, 9);
        EXPECT_EQ(reports->count, before + 2);
        const RCPtr<LNonClientList> second = Shown();
        const int32_t now = docked->GetSelectedIndex();
        ASSERT_GE(now, 0);
        ASSERT_LT(now, int32_t(second->GetDockedParts().GetCount()));
        const LDockedPart& secondEdited = *second->GetDockedParts().GetAt(uint32_t(now))->Get();
        EXPECT_TRUE(c.edited(secondEdited)) << "the second edit changed the same docked part";
        EXPECT_EQ(secondEdited.GetDescriptor()->GetSize().y, 9);
        EXPECT_EQ(AllBut(second, now), AllBut(original, c.selected));
    }
}

TEST_F(NonClientListPanel, TopAndLeftGiveFlagsThreeAndShowOnlyTheirOffsets)
{
    // Flags 3 are left (1) and top (2), without a fixed width or height.
    ASSERT_EQ(panel->SetNonClientList(ListOf({Docked(0xFF660000u, 3, 5)}), false, true), S_OK);
    const std::vector<bool> visible = {true, true, false, false};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(inputs[i]->IsDisplayed(0), visible[i]) << i;
        EXPECT_EQ(captions[i]->IsDisplayed(0), visible[i]) << i;
    }
    EXPECT_FALSE(inputs[4]->IsDisplayed(0));
    EXPECT_FALSE(inputs[5]->IsDisplayed(0));
    // The inputs are hidden but already hold the size of the visual part, 10 x 6, not an arbitrary
    // number.
    EXPECT_EQ(Value(inputs[4]), 10) << "the part's own width";
    EXPECT_EQ(Value(inputs[5]), 6);
    EXPECT_EQ(Shown()->GetDockedParts().GetAt(0)->Get()->GetOffsets().mFlags, 3);
}

TEST_F(NonClientListPanel, TheEdgeButtonsGiveTheFlagsAndShowTheirOffsets)
{
    // Starts with no edge docked. The cases then follow one another on the same list, so buttons
    // have to be switched off as well as on.
    ASSERT_EQ(panel->SetNonClientList(ListOf({Docked(0xFF680000u, 0, 5)}), false, true), S_OK);
    struct Case
    {
        bool top, left, bottom, right;
        int32_t flags;
    };
    // The columns are top, left, bottom, right and stand for 2, 1, 8 and 4. Top and bottom give 2
    // + 8 = 10, bottom and right 8 + 4 = 12.
    const Case cases[] = {
        {true, false, false, false, 2},  {false, true, false, false, 1}, {false, false, true, false, 8},
        {false, false, false, true, 4},  {true, true, false, false, 3},  {false, false, true, true, 12},
        {true, false, true, false, 10},  {false, true, false, true, 5},  {true, true, true, true, 15},
        {false, false, false, false, 0}, {false, true, true, false, 9},  {true, false, false, true, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const bool checked[] = {c.top, c.left, c.bottom, c.right};
        // Each button that changes loads a new list of its own, so the result is read only after
        // all four are set.
        for (size_t i = 0; i < 4; ++i)
            edges[i]->SetChecked(checked[i]);
        const RCPtr<LNonClientList> list = Shown();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetDockedParts().GetCount(), 1u);
        EXPECT_EQ(list->GetDockedParts().GetAt(0)->Get()->GetOffsets().mFlags, c.flags);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(edges[i]->IsOn(), checked[i]) << i;
            EXPECT_EQ(inputs[i]->IsDisplayed(0), checked[i]) << i;
            EXPECT_EQ(captions[i]->IsDisplayed(0), checked[i]) << i;
        }
    }
}

TEST_F(NonClientListPanel, SwitchingTheOverrideOffAndOnReports)
{
    ASSERT_EQ(panel->SetNonClientList(ThreeParts(), true, true), S_OK);
    override_->SetChecked(false);
    // With the override off the panel defines nothing, even though a list of three was loaded.
    EXPECT_FALSE(Shown());
    EXPECT_EQ(reports->count, 1);
    name->SetSelectedIndex(0);
    EXPECT_FALSE(Shown());
    // Read again, because choosing the first item may have been reported too.
    const int before = reports->count;
    override_->SetChecked(true);
    EXPECT_EQ(reports->count, before + 1);
    EXPECT_EQ(name->GetSelectedIndex(), 0);
    // No list was chosen while the override was off, so switching it on gives the empty list: an
    // override that holds no parts, which differs from having none.
    EXPECT_EQ(Shown().Get(), LNonClientList::GetEmpty().Get());
}

TEST_F(NonClientListPanel, TheRenameCommandRenamesTheListAndKeepsTheFirstItem)
{
    int index = 0;
    for (const RenameCase& c : kRenameCases)
    {
        SCOPED_TRACE(c.what);
        const std::u16string prefix = u"List" + std::u16string(1, char16_t(u'A' + index++)) + u".";
        const StringW current((prefix + u"Frame").c_str());
        const StringW typed(c.typed[0] && c.typed[0] != u'*' ? (prefix + c.typed).c_str() : c.typed);
        RCPtrArray<LDockedPart> parts, others;
        // Colour and offset both come from the index, 1 in the first case, so the parts are new in
        // each round. Within a round the flags 1, 2 and 4 keep the three lists apart.
        parts.Add(Docked(0xFF000000u + uint32_t(index), 1, index));
        others.Add(Docked(0xFF000000u + uint32_t(index), 2, index));
        RCPtr<LNonClientList> list = LNonClientList::RegisterNamed(current, parts);
        ASSERT_TRUE(list);
        // Held, so that its name stays in use.
        RCPtr<LNonClientList> other = LNonClientList::RegisterNamed(StringW((prefix + u"Other").c_str()), others);
        ASSERT_TRUE(other);
        RCPtr<LNonClientList> anonymous = ListOf({Docked(0xFF000000u + uint32_t(index), 4, index)});
        ASSERT_TRUE(anonymous);
        ASSERT_EQ(Narrow(anonymous->GetName()).substr(0, 1), "*");
        ASSERT_EQ(panel->SetNonClientList(list, false, true), S_OK);
        const GivenToDialog given =
            RunRename(panel, name, typed, c.result, {current, other->GetName(), anonymous->GetName()});
        EXPECT_EQ(given.title, "Rename NonClientList");
        EXPECT_EQ(given.current, Narrow(current));
        EXPECT_EQ(given.missing, std::vector<std::string>()) << "every name, the anonymous ones too";
        EXPECT_EQ(reports->count, 0);
        EXPECT_EQ(Narrow(list->GetName()), Narrow(c.renamed ? typed : current));
        EXPECT_EQ(Narrow(name->GetText()), Narrow(list->GetName()));
        // The entry for no list stands first and must survive when the names are listed again
        // after the rename.
        EXPECT_EQ(Narrow(name->GetListBox()->GetItemText(0)), "<No NonClientList defined>");
    }
}

// The editor's skin as its author may leave it: the count's format with other conversions than
// the number the panel passes.
class NonClientListPanelOnAnEditedCount : public PartPanels
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        // The file is read completely and its stream closed here, so opening the same file for
        // writing further down does not cut off the input.
        Json skin = Json::parse(std::ifstream(file));
        Json& count = ChildNamed(ControlSkin(skin, "Framework.NonClientListPanel.DockedPartSelectionPanel",
                                             "SkinningNonClientListDockedParts"),
                                 "labelNumberDockedParts");
        // In printf both conversions take a pointer, while the panel has a number to pass. Handing
        // this text to it would read the number as an address and write through another.
        count.at("stringTable").at(0).at("strings").at(0).at("text") = "%s of %n";
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(NonClientListPanelOnAnEditedCount, ShowsTheNumberAlone)
{
    RCPtr<LNonClientListEditPanel> panel = Make<LNonClientListEditPanel>(u"panelNonClientList");
    ASSERT_TRUE(panel);
    RCPtr<LColorizer> colour =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF123456u), LColorizer::Solid, {}, 0, 0, 0, 0);
    RCPtrArray<LDockedPart> parts;
    // Two docked parts that differ in their flags only, so the count to be shown is 2.
    for (int32_t flags : {1, 2})
    {
        LDockedPart::Offsets offsets;
        offsets.mFlags = flags;
        parts.Add(LDockedPart::FindOrCreate(
            LVisualPartDescriptor::FindOrCreateColorPart(colour, {4, 4}, 0, 1.0f, ImageRegion()), offsets));
    }
    ASSERT_EQ(panel->SetNonClientList(LNonClientList::FindOrCreate(parts), false, true), S_OK);
    RCPtr<LLabel> count = PartAt<LLabel>(panel, "panelDockedPartSelection/labelNumberDockedParts");
    ASSERT_TRUE(count);
    // Neither the words of the text nor its conversions remain; the panel falls back to the plain
    // number.
    EXPECT_EQ(Narrow(count->GetText()), "2");
}

// The part panel's body without its mask button.
class PartPanelsWithoutAPart : public PartPanels
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        Json skin = Json::parse(std::ifstream(file));
        // The record stays in the skin and only its children are removed, so the header itself can
        // still be made and the button is missing inside it.
        ControlSkin(skin, "Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.AlphaMaskHeaderPanel",
                    "SkinningPartPanelMaskHeader")
            .at("subControls")
            .clear();
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(PartPanelsWithoutAPart, AreNotMade)
{
    // Make gives null for a panel that lacks a control it needs. The second panel contains a part
    // panel as one of its children, so the same gap stops it one level higher.
    EXPECT_FALSE(Make<LPartEditPanel>(u"panelPart"));
    EXPECT_FALSE(Make<LNonClientListEditPanel>(u"panelNonClientList")) << "its part panel is not made";
}
}
