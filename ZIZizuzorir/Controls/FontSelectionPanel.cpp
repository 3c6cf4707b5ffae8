/*
 * Edits one font description: family, style, size and text overflow have an override button and a
 * box each, and a box whose button is off shows the inherited value. Initialize binds the skin's
 * parts, fills the boxes and registers one handler; SetFontDescriptor then loads a font and
 * GetFontDescriptor reads the result back. The load has to come first, as reading and switching
 * use mOverridden, the copy it makes. OnChildValueChange swaps overridden and inherited values in
 * the boxes and notifies the host, unless mUpdating tells that the panel itself is making the
 * changes.
 */
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Renderer/Font.h"

#include <iterator>
#include <stdexcept>
#include <utility>

namespace VX
{
namespace
{
// The application editor's record: its font panel names its override buttons after the
// application's font.
const WCHAR kAppEditorDialogName[] = u"dialogAppSkinEditor";

// The families the panel offers, in this order, when they are installed.
const WCHAR* const kFontFamilyList[] = {u"Abadi MT Condensed Light",
                                        u"Aharoni",
                                        u"Aharoni Bold",
                                        u"Aldhabi",
                                        u"AlternateGothic2 BT",
                                        u"Andale Mono",
                                        u"Andalus",
                                        u"Angsana New",
                                        u"AngsanaUPC",
                                        u"Aparajita",
                                        u"Apple Chancery",
                                        u"Arabic Typesetting",
                                        u"Arial",
                                        u"Arial Black",
                                        u"Arial narrow",
                                        u"Arial Nova",
                                        u"Arial Rounded MT Bold",
                                        u"Arnoldboecklin",
                                        u"Avanta Garde",
                                        u"Bahnschrift",
                                        u"Bahnschrift Light",
                                        u"Bahnschrift SemiBold",
                                        u"Bahnschrift SemiLight",
                                        u"Baskerville",
                                        u"Batang",
                                        u"BatangChe",
                                        u"Big Caslon",
                                        u"BIZ UDGothic",
                                        u"BIZ UDMincho Medium",
                                        u"Blippo",
                                        u"Bodoni MT",
                                        u"Book Antiqua",
                                        u"Bookman",
                                        u"Bradley Hand",
                                        u"Browallia New",
                                        u"BrowalliaUPC",
                                        u"Brush Script MT",
                                        u"Brush Script Std",
                                        u"Brushstroke",
                                        u"Calibri",
                                        u"Calibri Light",
                                        u"Calisto MT",
                                        u"Cambodian",
                                        u"Cambria",
                                        u"Cambria Math",
                                        u"Candara",
                                        u"Century Gothic",
                                        u"Chalkduster",
                                        u"Cherokee",
                                        u"Comic Sans",
                                        u"Comic Sans MS",
                                        u"Consolas",
                                        u"Constantia",
                                        u"Copperplate",
                                        u"Copperplate Gothic Light",
                                        u"Copperplate Gothic Bold",
                                        u"Corbel",
                                        u"Cordia New",
                                        u"CordiaUPC",
                                        u"Coronetscript",
                                        u"Courier",
                                        u"Courier New",
                                        u"DaunPenh",
                                        u"David",
                                        u"DengXian",
                                        u"DFKai-SB",
                                        u"Didot",
                                        u"DilleniaUPC",
                                        u"DokChampa",
                                        u"Dotum",
                                        u"DotumChe",
                                        u"Ebrima",
                                        u"Estrangelo Edessa",
                                        u"EucrosiaUPC",
                                        u"Euphemia",
                                        u"FangSong",
                                        u"Florence",
                                        u"Franklin Gothic Medium",
                                        u"FrankRuehl",
                                        u"FreesiaUPC",
                                        u"Futara",
                                        u"Gabriola",
                                        u"Gadugi",
                                        u"Garamond",
                                        u"Gautami",
                                        u"Geneva",
                                        u"Georgia",
                                        u"Georgia Pro",
                                        u"Gill Sans",
                                        u"Gill Sans Nova",
                                        u"Gisha",
                                        u"Goudy Old Style",
                                        u"Gulim",
                                        u"GulimChe",
                                        u"Gungsuh",
                                        u"GungsuhChe",
                                        u"Hebrew",
                                        u"Hoefler Text",
                                        u"HoloLens MDL2 Assets",
                                        u"Impact",
                                        u"Ink Free",
                                        u"IrisUPC",
                                        u"Iskoola Pota",
                                        u"Japanese",
                                        u"JasmineUPC",
                                        u"Javanese Text",
                                        u"Jazz LET",
                                        u"KaiTi",
                                        u"Kalinga",
                                        u"Kartika",
                                        u"Khmer UI",
                                        u"KodchiangUPC",
                                        u"Kokila",
                                        u"Korean",
                                        u"Lao",
                                        u"Lao UI",
                                        u"Latha",
                                        u"Leelawadee",
                                        u"Leelawadee UI",
                                        u"Leelawadee UI Semilight",
                                        u"Levenim MT",
                                        u"LilyUPC",
                                        u"Lucida Bright",
                                        u"Lucida Console",
                                        u"Lucida Handwriting",
                                        u"Lucida Sans",
                                        u"Lucida Sans Typewriter",
                                        u"Lucida Sans Unicode",
                                        u"Lucidatypewriter",
                                        u"Luminari",
                                        u"Malgun Gothic",
                                        u"Malgun Gothic Semilight",
                                        u"Mangal",
                                        u"Marker Felt",
                                        u"Marlett",
                                        u"Meiryo",
                                        u"Meiryo UI",
                                        u"Microsoft Himalaya",
                                        u"Microsoft JhengHei",
                                        u"Microsoft JhengHei UI",
                                        u"Microsoft New Tai Lue",
                                        u"Microsoft PhagsPa",
                                        u"Microsoft Sans Serif",
                                        u"Microsoft Tai Le",
                                        u"Microsoft Uighur",
                                        u"Microsoft YaHei",
                                        u"Microsoft YaHei UI",
                                        u"Microsoft Yi Baiti",
                                        u"MingLiU",
                                        u"MingLiU_HKSCS",
                                        u"MingLiU_HKSCS-ExtB",
                                        u"MingLiU-ExtB",
                                        u"Miriam",
                                        u"Monaco",
                                        u"Mongolian Baiti",
                                        u"Montserrat",
                                        u"Montserrat Medium",
                                        u"MoolBoran",
                                        u"MS Gothic",
                                        u"MS Mincho",
                                        u"MS PGothic",
                                        u"MS PMincho",
                                        u"MS UI Gothic",
                                        u"MV Boli",
                                        u"Myanmar Text",
                                        u"Narkisim",
                                        u"Neue Haas Grotesk Text Pro",
                                        u"New Century Schoolbook",
                                        u"News Gothic MT",
                                        u"Nirmala UI",
                                        u"No automatic language associations",
                                        u"Noto",
                                        u"NSimSun",
                                        u"Nyala",
                                        u"Oldtown",
                                        u"Optima",
                                        u"Palatino",
                                        u"Palatino Linotype",
                                        u"papyrus",
                                        u"Parkavenue",
                                        u"Perpetua",
                                        u"Plantagenet Cherokee",
                                        u"PMingLiU",
                                        u"Raavi",
                                        u"Rockwell",
                                        u"Rockwell Extra Bold",
                                        u"Rockwell Nova",
                                        u"Rockwell Nova Cond",
                                        u"Rockwell Nova Extra Bold",
                                        u"Rod",
                                        u"Sakkal Majalla",
                                        u"Sanskrit Text",
                                        u"Segoe MDL2 Assets",
                                        u"Segoe Print",
                                        u"Segoe Script",
                                        u"Segoe UI",
                                        u"Segoe UI Emoji",
                                        u"Segoe UI Historic",
                                        u"Segoe UI Symbol",
                                        u"Shonar Bangla",
                                        u"Shruti",
                                        u"SimHei",
                                        u"SimKai",
                                        u"Simplified Arabic",
                                        u"Simplified Chinese",
                                        u"SimSun",
                                        u"SimSun-ExtB",
                                        u"Sitka",
                                        u"Snell Roundhan",
                                        u"Stencil Std",
                                        u"Sylfaen",
                                        u"Symbol",
                                        u"Tahoma",
                                        u"Thai",
                                        u"Times New Roman",
                                        u"Traditional Arabic",
                                        u"Traditional Chinese",
                                        u"Trattatello",
                                        u"Trebuchet MS",
                                        u"Tunga",
                                        u"UD Digi Kyokasho",
                                        u"UD Digi KyoKasho NK-R",
                                        u"UD Digi KyoKasho NP-R",
                                        u"UD Digi KyoKasho N-R",
                                        u"Urdu Typesetting",
                                        u"URW Chancery",
                                        u"Utsaah",
                                        u"Vani",
                                        u"Verdana",
                                        u"Verdana Pro",
                                        u"Vijaya",
                                        u"Vrinda",
                                        u"Webdings",
                                        u"Westminster",
                                        u"Wingdings",
                                        u"Yu Gothic",
                                        u"Yu Gothic UI",
                                        u"Yu Mincho",
                                        u"Zapf Chancery"};
// Pins the length of the table: a family added or dropped stops the build until the number is
// adjusted, and so does a comma lost between two literals, which would silently join them into one
// name.
static_assert(std::size(kFontFamilyList) == 239);

// One test for the whole program, shared by the panels. While it is null, the installed fonts are
// enumerated. It is consulted while the family list is built, so setting it later does not alter a
// panel already initialized.
LFontSelectionPanel::InstalledFamilyTest gInstalledFamilyTest = nullptr;

bool IsInstalledFamily(const StringW& name)
{
    return gInstalledFamilyTest ? gInstalledFamilyTest(name) : EnumerateInstalledFontFamilies(name);
}

// The entry the box selects; `held` while it selects none, as it shows a value loaded outside
// its list (a style of other bits, an overflow of no kind), which the author wrote and the user
// has not replaced.
int32_t ShownOr(const LComboBox& box, int32_t held)
{
    // A style of 16, for example, has no entry, as the sixteen styles end at index 15; the box
    // then reports an index below 0 and the held 16 is returned. Index 0 is a real choice, so it
    // must pass the test.
    const int32_t shown = box.GetSelectedIndex();
    return shown >= 0 ? shown : held;
}
}

// The position of a name is the style's value, because the box index and mStyle are exchanged
// without conversion. Bold counts 1, italic 2, underline 4 and strikeout 8: entry 13 is 8 + 4 + 1,
// STRIKEOUT_UNDERLINE_BOLD. Reordering the names would make the box show and store other styles
// than the ones it names.
const WCHAR* const LFontSelectionPanel::kStyleNames[kStyleCount] = {
    u"REGULAR",
    u"BOLD",
    u"ITALIC",
    u"BOLD_ITALIC",
    u"UNDERLINE",
    u"UNDERLINE_BOLD",
    u"UNDERLINE_ITALIC",
    u"UNDERLINE_BOLD_ITALIC",
    u"STRIKEOUT",
    u"STRIKEOUT_BOLD",
    u"STRIKEOUT_ITALIC",
    u"STRIKEOUT_BOLD_ITALIC",
    u"STRIKEOUT_UNDERLINE",
    u"STRIKEOUT_UNDERLINE_BOLD",
    u"STRIKEOUT_UNDERLINE_ITALIC",
    u"STRIKEOUT_UNDERLINE_BOLD_ITALIC",
};

// Returns the test that was in force, so that a caller can put it back when done; null brings the
// enumeration of installed fonts back.
LFontSelectionPanel::InstalledFamilyTest LFontSelectionPanel::SetInstalledFamilyTest(InstalledFamilyTest test)
{
    return std::exchange(gInstalledFamilyTest, test);
}

LFontSelectionPanel::LFontSelectionPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LFontSelectionPanel::~LFontSelectionPanel()
{
    mParentFont = nullptr;
    mOverridden = nullptr;
    mNotificationHandler = nullptr;
}

// Ties the names of the skin's parts to the member handles that the other methods use without
// further checks. The two source buttons lie inside "inheritsFromPanel", hence their names with a
// slash; the panel itself is listed without a member. A part renamed in the skin has to be renamed
// here as well.
const SkinContract& LFontSelectionPanel::Contract()
{
    using P = LFontSelectionPanel;
    // Made at the first call and shared by the panels afterwards; it holds member pointers, not
    // the parts of one instance.
    static const SkinContract contract{
        "LFontSelectionPanel",
        {
            BoundPart<P, LButton, &P::mOverrideName>(u"buttonOverrideFontName"),
            BoundPart<P, LComboBox, &P::mFamilyBox>(u"comboBoxFont"),
            BoundPart<P, LButton, &P::mOverrideStyle>(u"buttonOverrideFontStyle"),
            BoundPart<P, LComboBox, &P::mStyleBox>(u"comboBoxStyle"),
            BoundPart<P, LButton, &P::mOverrideSize>(u"buttonOverrideFontSize"),
            BoundPart<P, LNumericUpDown, &P::mSizeBox>(u"numericUpDownFontSize"),
            BoundPart<P, LButton, &P::mRelative>(u"buttonIsRelative"),
            BoundPart<P, LButton, &P::mOverrideXOverflow>(u"buttonOverrideXTextOverflow"),
            BoundPart<P, LComboBox, &P::mXOverflowBox>(u"comboBoxXTextOverflow"),
            BoundPart<P, LButton, &P::mOverrideYOverflow>(u"buttonOverrideYTextOverflow"),
            BoundPart<P, LComboBox, &P::mYOverflowBox>(u"comboBoxYTextOverflow"),
            CheckedPart<LPanel>(u"inheritsFromPanel"),
            BoundPart<P, LButton, &P::mFromParent>(u"inheritsFromPanel/buttonFromParent"),
            BoundPart<P, LButton, &P::mFromApp>(u"inheritsFromPanel/buttonFromApp"),
        },
        {},
        {},
        {},
    };
    return contract;
}

// Passes on a failure of the base class and answers E_FAIL for its own. The order matters: the
// parts are bound before they are filled, and the notification handler exists before anything is
// registered with it.
HRESULT LFontSelectionPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LFontSelectionPanel>(this);
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    // Filling the boxes may raise change notifications, and some handlers are registered before
    // the last box is filled. While this scope lasts, OnChildValueChange passes nothing on to the
    // host and stores nothing in mOverridden, which no load has set yet.
    const UpdatingScope updating(mUpdating);
    try
    {
        // Axis 0 is x and axis 1 is y: the x box gets Clip, Expand and Wrap, the y box Clip and
        // Expand.
        for (auto [box, axis] : {std::pair{mXOverflowBox.Get(), 0}, std::pair{mYOverflowBox.Get(), 1}})
        {
            StringArrayT names;
            GetTextOverflowNames(axis, names);
            FillBox(*box, names);
        }
        VX_THROW_IF_FAILED(mSizeBox->SetValueRange(kMinSize, kMaxSize, 0));
        // This also sets the precision of an edited size, since LoadedValue::Read rounds to the
        // input's decimal places: with one place, 12.3456 would be handed out as 12.3. A size not
        // edited is exempt from the rounding.
        mSizeBox->SetDecimalPlaces(kSizeDecimalPlaces);
        mSizeBox->SetIncrement(kSizeIncrement);

        // The choice between the two sources is read from mFromParent alone, so mFromApp is not
        // listened to.
        for (const RCPtr<LButton>& button : {mFromParent, mRelative, mOverrideName, mOverrideStyle, mOverrideSize,
                                             mOverrideXOverflow, mOverrideYOverflow})
            VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LFontSelectionPanel::OnChildValueChange, 0,
                                                                     button, u"NID_VALUE_CHANGE", 0));
        VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LFontSelectionPanel::OnChildValueChange, 0, mSizeBox,
                                                                 u"NID_VALUE_CHANGE", 0));
        // Combo boxes report under another notification name than buttons and the number input,
        // but go to the same handler, which tells the parts apart by their sender.
        for (const RCPtr<LComboBox>& box : {mFamilyBox, mStyleBox, mXOverflowBox, mYOverflowBox})
            VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(&LFontSelectionPanel::OnChildValueChange, 0, box,
                                                                     u"NID_SELECTION_CHANGE", 0));

        // No listed family installed leaves the box empty; a loaded family is added to it.
        StringArrayT families;
        // The result is not looked at, as an empty list is no error here.
        GetFontFamilyNames(families);
        FillBox(*mFamilyBox, families);
        // Marks where the installed families end. ShowFamily may append others behind them, and
        // the next load cuts the box back to this count: with 120 listed, a font of an unlisted
        // family makes 121, and the load after it starts from 120 again.
        mListedFamilies = int32_t(families.GetCount());
        StringArrayT styles;
        for (const WCHAR* style : kStyleNames)
            styles.AddString(StringW(style));
        FillBox(*mStyleBox, styles);

        // The application editor holds the panel inside a panel of its own.
        if (GetParent() && GetRootControl()->GetName() == StringW(kAppEditorDialogName) && GetStringTable())
        {
            // Other hosts keep the button texts of the skin; the application editor's dialog is
            // recognized by the name of the root control.
            const std::pair<LButton*, const WCHAR*> labels[] = {{mOverrideName.Get(), u"LABEL_APP_FONT_NAME"},
                                                                {mOverrideStyle.Get(), u"LABEL_APP_FONT_STYLE"},
                                                                {mOverrideSize.Get(), u"LABEL_APP_FONT_SIZE"}};
            for (auto [button, id] : labels)
            {
                StringW text;
                // An id the string table does not hold leaves the button with the text it had.
                if (GetStringTable()->GetString(id, text))
                    button->SetText(text);
            }
        }
    }
    catch (const std::exception&) // the framework's failed results are no runtime errors
    {
        // A failed range or registration thrown above ends here as well, so the caller sees a
        // failed result instead of an exception.
        return E_FAIL;
    }
    return S_OK;
}

// Replaces the entries by position, so entry i of the box is names[i]. The callers rely on that
// where an index stands for a style or overflow value. No names leave an empty box.
void LFontSelectionPanel::FillBox(LComboBox& box, const StringArrayT& names)
{
    box.SetItemCount(int32_t(names.GetCount()));
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        box.SetItemText(int32_t(i), *names.GetAt(i));
}

// Starts from an empty list and keeps the table's order. A family joins once, letter case ignored,
// and only if it is installed; E_FAIL tells that none was found.
HRESULT LFontSelectionPanel::GetFontFamilyNames(StringArrayT& names)
{
    names.SetCount(0);
    for (const WCHAR* family : kFontFamilyList)
        if (IsInstalledFamily(StringW(family)) && names.Find(StringW(family), false) < 0)
            names.AddString(StringW(family));
    return names.GetCount() > 0 ? S_OK : E_FAIL;
}

// Appends to the list without clearing it, so the caller passes an empty one. The position is the
// overflow value a descriptor holds: 0 for Clip, 1 for Expand, 2 for Wrap, the last on the x axis
// alone. Another axis fails and leaves the list as it was.
HRESULT LFontSelectionPanel::GetTextOverflowNames(int32_t axis, StringArrayT& names)
{
    if (axis != 0 && axis != 1)
        return E_FAIL;
    names.AddString(StringW(u"Clip"));
    names.AddString(StringW(u"Expand"));
    if (axis == 0)
        names.AddString(StringW(u"Wrap"));
    return S_OK;
}

// Goes by the button as it stands now, not by what the last load asked for. The returned reference
// is to a member, so a later load changes what it shows. Text overflow is not part of it: that is
// inherited from the application's font with either source.
const LFontSelectionPanel::InheritedFont& LFontSelectionPanel::Inherited() const
{
    return mFromParent->IsOn() ? mParent : mApplication;
}

void LFontSelectionPanel::ShowFamily(const StringW& family)
{
    const RCPtr<LListBox>& list = mFamilyBox->GetListBox();
    int32_t index = list && !family.IsEmpty() ? list->FindString(family, true) : -1;
    // A family that is not listed, such as one not installed on this machine, is appended so that
    // the box can show it and ShownFamily can read it back. Without this step, loading and saving
    // a font would lose its family. An empty family selects nothing.
    if (index < 0 && !family.IsEmpty())
        index = mFamilyBox->AddString(family);
    mFamilyBox->SetSelectedIndex(index);
}

StringW LFontSelectionPanel::ShownFamily() const
{
    // Reads the text of the selected entry, so a family that ShowFamily appended comes back like a
    // listed one. Without a list box the result is empty.
    return mFamilyBox->GetListBox() ? mFamilyBox->GetListBox()->GetItemText(mFamilyBox->GetSelectedIndex()) : StringW();
}

void LFontSelectionPanel::ShowSize(double size)
{
    // The range grows to hold a larger size: if the box ended at 100, a size of 150 would be shown
    // clamped to 100. It has to grow before Show, which remembers the mapped value to tell an edit
    // from a loaded value; a range changed afterwards could shift that value and make the size
    // look edited. Nothing here narrows the range again; the next load does.
    if (size > mSizeBox->NormalizedToValue(1.0))
        mSizeBox->SetValueRange(kMinSize, size, 0);
    mSize.Show(*mSizeBox, size);
}

// Loads a font into the panel; a null descriptor is refused before anything changes. A property
// counts as overridden unless it holds its mark for not set: an empty family, a style of -1, a
// size of 0, or kTextOverflowNotSet. For a descriptor with the family "Arial" and nothing else,
// the name button goes on and "Arial" is shown, while the other boxes show inherited values and
// are disabled.
HRESULT LFontSelectionPanel::SetFontDescriptor(const RCPtr<LFontDescriptor>& descriptor,
                                               const RCPtr<LFontDescriptor>& applicationFont,
                                               const RCPtr<LFontDescriptor>& parentFont, bool inheritsFromParent)
{
    if (!descriptor)
        return E_INVALIDARG;
    const UpdatingScope updating(mUpdating);
    // A copy, as OnChildValueChange stores the boxes' values in it when the user switches a button
    // off; the caller's descriptor must not change with that.
    mOverridden = descriptor->Clone();
    mParentFont = parentFont;
    mFromParent->SetChecked(inheritsFromParent);
    mFromApp->SetChecked(!inheritsFromParent);
    // Comes before the size is shown, since the change of this button can reach
    // OnChildValueChange, which puts 0 or the inherited size into the box.
    mRelative->SetChecked(descriptor->mSizeIsRelative);
    // Without a parent font there is nothing to inherit from it, so the button cannot be chosen.
    mFromParent->SetEnabled(bool(parentFont));
    // A null application font leaves the values of the last load that brought one.
    if (applicationFont)
    {
        mApplication = {applicationFont->mFamily, applicationFont->mSize, applicationFont->mStyle};
        mApplicationXOverflow = applicationFont->mXOverflow;
        mApplicationYOverflow = applicationFont->mYOverflow;
    }
    if (parentFont && inheritsFromParent)
        mParent = {parentFont->mFamily, parentFont->mSize, parentFont->mStyle};
    // Picks the same source as Inherited() would, since mFromParent was set from this flag above.
    const InheritedFont& inherited = inheritsFromParent ? mParent : mApplication;

    // Families added for an earlier load go; the box lists the installed ones again.
    if (mFamilyBox->GetListBox() && mFamilyBox->GetListBox()->GetItemCount() > mListedFamilies)
        mFamilyBox->SetItemCount(mListedFamilies);
    bool family = !descriptor->mFamily.IsEmpty();
    mOverrideName->SetChecked(family);
    ShowFamily(family ? descriptor->mFamily : inherited.family);
    mFamilyBox->SetEnabled(family);

    // A style of 0 is REGULAR, a style an author can override with, so the mark for not set is -1.
    // A value beyond the listed styles selects no entry; mOverridden keeps it for
    // GetFontDescriptor.
    bool style = descriptor->mStyle != -1;
    mOverrideStyle->SetChecked(style);
    mStyleBox->SetSelectedIndex(style ? descriptor->mStyle : inherited.style);
    mStyleBox->SetEnabled(style);

    // The range of the earlier load goes, unless this one needs it.
    mSizeBox->SetValueRange(kMinSize, kMaxSize, 0);
    // A size below 0 is set as well (the font takes it), and kept until it is edited.
    bool size = descriptor->mSize != 0;
    // The button is switched before ShowSize runs: its change to off can show the inherited size
    // through the handler, and the call below then has the last word on what the box holds.
    mOverrideSize->SetChecked(size);
    mSizeBox->SetEnabled(size);
    ShowSize(size ? descriptor->mSize : inherited.size);
    mRelative->SetEnabled(size && descriptor->mSizeIsRelative);

    // The inherited overflow is the application's, even when the font inherits from its parent.
    bool xOverflow = descriptor->mXOverflow != kTextOverflowNotSet;
    mOverrideXOverflow->SetChecked(xOverflow);
    mXOverflowBox->SetSelectedIndex(xOverflow ? descriptor->mXOverflow : mApplicationXOverflow);
    mXOverflowBox->SetEnabled(xOverflow);

    bool yOverflow = descriptor->mYOverflow != kTextOverflowNotSet;
    mOverrideYOverflow->SetChecked(yOverflow);
    mYOverflowBox->SetSelectedIndex(yOverflow ? descriptor->mYOverflow : mApplicationYOverflow);
    mYOverflowBox->SetEnabled(yOverflow);
    return S_OK;
}

// Builds a fresh descriptor and fills in the properties whose buttons are on; the others stay as
// Create made them, or are set to kTextOverflowNotSet. What a disabled box shows is thus not
// written out as the font's own value.
HRESULT LFontSelectionPanel::GetFontDescriptor(RCPtr<LFontDescriptor>& descriptor, bool& inheritsFromParent) const
{
    descriptor = LFontDescriptor::Create();
    inheritsFromParent = mFromParent->IsOn();
    if (mOverrideName->IsOn())
        descriptor->mFamily = ShownFamily();
    // A loaded style of 16 selects no entry, so it is handed back as 16 until the user picks a
    // listed one.
    if (mOverrideStyle->IsOn())
        descriptor->mStyle = ShownOr(*mStyleBox, mOverridden->mStyle);
    if (mOverrideSize->IsOn())
    {
        // A size the user did not touch comes back as it was loaded: a size of -2, shown clamped
        // to the range, is still read as -2. The relative flag is written along with the size, as
        // it has no meaning without one.
        descriptor->mSize = float(mSize.Read(*mSizeBox));
        descriptor->mSizeIsRelative = mRelative->IsOn();
    }
    descriptor->mXOverflow =
        mOverrideXOverflow->IsOn() ? ShownOr(*mXOverflowBox, mOverridden->mXOverflow) : kTextOverflowNotSet;
    descriptor->mYOverflow =
        mOverrideYOverflow->IsOn() ? ShownOr(*mYOverflowBox, mOverridden->mYOverflow) : kTextOverflowNotSet;
    return S_OK;
}

// Serves the parts registered in Initialize, told apart by the sender. An override button enables
// or disables its box and exchanges the value shown. A box, or mFromParent, matches none of the
// branches, so its change is simply passed on to the host.
int32_t LFontSelectionPanel::OnChildValueChange(const RCPtr<LNotificationDistributor>& sender,
                                                const RCPtr<LNotification>&, int32_t)
{
    const LNotificationDistributor* source = sender.Get();
    auto is = [source](const RCPtr<LButton>& part) { return source == part.Get(); };
    bool on = false;
    // Finds the state of the button that sent the change; for another sender it stays false and is
    // not used.
    for (const RCPtr<LButton>& button :
         {mOverrideName, mOverrideStyle, mOverrideSize, mRelative, mOverrideXOverflow, mOverrideYOverflow})
        if (is(button))
            on = button->IsOn();

    // Switched off, a box shows the inherited value and keeps the overridden one, which it shows
    // again when switched on: the value the author wrote, not what the font lookup inherited. A
    // load sets the buttons and the boxes itself.
    const bool byUser = !mUpdating;
    // With "Arial" overridden and "Verdana" inherited, switching off stores "Arial" and shows
    // "Verdana", and switching on shows "Arial" again. If no family was stored, switching on
    // leaves the inherited one in the box as the value to start from.
    if (is(mOverrideName))
    {
        mFamilyBox->SetEnabled(on);
        if (!on)
        {
            // Has to happen before ShowFamily replaces the entry. During a load it must not
            // happen: the box still shows the earlier font, whose family would end up in the copy
            // of the new one.
            if (byUser)
                mOverridden->mFamily = ShownFamily();
            ShowFamily(Inherited().family);
        }
        else if (byUser && !mOverridden->mFamily.IsEmpty())
            ShowFamily(mOverridden->mFamily);
    }
    else if (is(mOverrideStyle))
    {
        mStyleBox->SetEnabled(on);
        if (!on)
        {
            // ShownOr keeps a style the box has no entry for, so switching off and on does not
            // lose it.
            if (byUser)
                mOverridden->mStyle = ShownOr(*mStyleBox, mOverridden->mStyle);
            mStyleBox->SetSelectedIndex(Inherited().style);
        }
        else if (byUser && mOverridden->mStyle != -1)
            mStyleBox->SetSelectedIndex(mOverridden->mStyle);
    }
    else if (is(mOverrideSize))
    {
        mSizeBox->SetEnabled(on);
        mRelative->SetEnabled(on);
        // The relative flag goes with the size: its own change is part of this one.
        const UpdatingScope updating(mUpdating);
        if (!on)
        {
            if (byUser)
            {
                // The size and its flag are stored together, before the two lines below overwrite
                // both. Read gives the exact loaded size if it was not edited, so switching off
                // and on does not round it.
                mOverridden->mSize = float(mSize.Read(*mSizeBox));
                mOverridden->mSizeIsRelative = mRelative->IsOn();
            }
            // The flag goes first: its change can come back to this method, where the mRelative
            // branch fills the box as well. ShowSize then sets the size that is meant to stay.
            mRelative->SetChecked(false);
            ShowSize(Inherited().size);
        }
        else if (byUser && mOverridden->mSize != 0)
        {
            // The same order as above. For a stored relative size of 2, switching the flag on can
            // put 0 into the box, and ShowSize replaces it with 2.
            mRelative->SetChecked(mOverridden->mSizeIsRelative);
            ShowSize(mOverridden->mSize);
        }
    }
    else if (is(mRelative))
    {
        // The number in the box is replaced, as an absolute size of 12 means something else when
        // taken as relative: switching on starts from 0, switching off from the inherited size.
        // The size typed before is not kept.
        ShowSize(on ? 0.0 : Inherited().size);
    }
    else if (is(mOverrideXOverflow))
    {
        mXOverflowBox->SetEnabled(on);
        if (!on)
        {
            // Follows the style's pattern, with kTextOverflowNotSet in place of -1 as the mark for
            // nothing stored.
            if (byUser)
                mOverridden->mXOverflow = ShownOr(*mXOverflowBox, mOverridden->mXOverflow);
            mXOverflowBox->SetSelectedIndex(mApplicationXOverflow);
        }
        else if (byUser && mOverridden->mXOverflow != kTextOverflowNotSet)
            mXOverflowBox->SetSelectedIndex(mOverridden->mXOverflow);
    }
    else if (is(mOverrideYOverflow))
    {
        // The y box ends at index 1, so a stored 2, which the x box lists as Wrap, selects nothing
        // here and is kept by ShownOr.
        mYOverflowBox->SetEnabled(on);
        if (!on)
        {
            if (byUser)
                mOverridden->mYOverflow = ShownOr(*mYOverflowBox, mOverridden->mYOverflow);
            mYOverflowBox->SetSelectedIndex(mApplicationYOverflow);
        }
        else if (byUser && mOverridden->mYOverflow != kTextOverflowNotSet)
            mYOverflowBox->SetSelectedIndex(mOverridden->mYOverflow);
    }
    // The scope in the size branch has ended by now, so the user's switch is still reported to the
    // host, while the changes it set off inside that scope are not. A load or Initialize reports
    // nothing.
    if (!mUpdating)
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE", nullptr));
    return 1;
}
}
