#pragma once
// The skin editor's round trips' common ground: a skin source folder copied from a fixture, with
// what the editor needs beside it (its skin, the panel's images, the skeletons' templates), the
// editor's test application started on it as the program starts, the application skin's controls
// in the order of its tree, and the folders compared.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/GuiTest.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace EditorTests
{
// Every file below the folder by its relative path, with its bytes.
std::map<std::string, std::string> ReadFolder(const std::filesystem::path& folder);

// The description the skin tool dumps of the folder, without its first line (the storage kind).
std::string Dump(const std::filesystem::path& folder);

// Why the dump of a folder's first export differs from the dump of the XML skin it was loaded
// from in more than what the JSON description stores otherwise: the application's name (an XML
// skin's is the source it was loaded from), a skin font's text overflow (which a skin font of the
// JSON description does not hold) and the images listed (the XML documents' against the
// folders'). Empty when it does not.
std::string XmlFirstExportDifference(const std::string& loaded, const std::string& exported);

// The first line where two texts part, with its number, for a message.
std::string FirstDifference(const std::string& before, const std::string& after);

// Plants values outside the inputs' ranges in a copy of the control edit dialog's fixture (see
// RoundTripFixture.cpp).
void PlantValuesOutsideTheRanges(const std::filesystem::path& folder);

// A control of the skin walked, with its owners' path as the editor opens its dialog.
struct WalkedControl
{
    RCPtr<LControlDescriptor> descriptor;
    StringArrayT path;
    std::string where;
};

// The descriptor and its descendants, in the order of the tree, `where` naming them by path.
void CollectControls(const RCPtr<LControlDescriptor>& descriptor, StringArrayT path, const std::string& where,
                     std::vector<WalkedControl>& controls);

// An input of an editor page changed once as a user would and put back.
bool StepNumber(LNumericUpDown& number);
bool ChangeInputOnce(const RCPtr<LControl>& input);
double HeldValue(const RCPtr<LControl>& input);
void PutInputBack(const RCPtr<LControl>& input, double held, const StringW& heldText);

class EditorRoundTrip : public TestSupport::Gui::GuiTest
{
protected:
    // The fixture's folder below the sources copied, `plant` (may be null) run on the copy, and
    // the editor's test application started on it.
    void StartOn(const char* folder, void (*plant)(const std::filesystem::path& folder));
    void TearDown() override;

    static void Close(const RCPtr<LControlEditDlg>& dialog);

    std::filesystem::path skinFolder;
    RCPtr<ScrollingTests::ControlsApplication> app;

    static inline const std::string kClassPage = "tabControl/pageHolder/class/";
    static inline const std::string kLookSelection = "tabControl/pageHolder/looklist/panelAddRemoveSelectLook/";
};
}
