// The members the frame gives the list and drop-down classes: selecting every item of a list,
// the texts and records of a list, the look names of the combo box, the checked combo box and
// the combo view.
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/ComboView.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"

namespace
{
using namespace ListTests;

// A list whose range selection fails.
class RefusingList : public LListBox
{
public:
    using LListBox::LListBox;
    HRESULT SelectItems(int32_t, int32_t) override { return E_FAIL; }
};

class ListMembersTest : public ListScene
{};

TEST_F(ListMembersTest, SelectAllSelectsEveryItemAndReportsAFailedSelection)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 120, 100}));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->SelectAll()) << "no items to select";
    EXPECT_EQ(list->GetSelectedCount(), 0);
    Fill(list, {u"one", u"two", u"three"});
    EXPECT_TRUE(list->SelectAll());
    EXPECT_EQ(list->GetSelectedCount(), 3);
    EXPECT_EQ(list->SelectItems(2, 2), E_INVALIDARG) << "past the last item";
    EXPECT_EQ(list->SelectItems(1, 0), S_FALSE);

    RCPtr<RefusingList> refusing(new RefusingList(nullptr, StringW(u"refusing")));
    EXPECT_FALSE(refusing->SelectAll());
}

TEST_F(ListMembersTest, NoTextsEmptyTheListAndARecordInsertedAtTheEndIsAppended)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 120, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"one", u"two"});
    EXPECT_EQ(list->SetItemTexts(StringArrayT()), S_OK);
    EXPECT_EQ(list->GetItemCount(), 0);
    Fill(list, {u"one", u"two"});
    EXPECT_EQ(list->InsertItemRecord(2), S_OK);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(*list->GetItemRecord(2), LListBox::ItemData{});
    EXPECT_EQ(list->GetItemText(1), StringW(u"two"));
}

TEST_F(ListMembersTest, LookSixHasTheClassesNameAndLaterLooksTheirNumber)
{
    struct Case
    {
        const char16_t* type;
        const char* six;
    };
    const Case cases[] = {
        {u"Framework.ComboBox", "COMBO_DISABLED"},
        {u"Framework.CheckedComboBox", "COMBO_DISABLED"},
        {u"Framework.ComboView", "BUTTON_OFF_DISABLED"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(StringW(c.type).ToNarrow().GetString());
        RCPtr<LControlDescriptor> eight = DescribeAs(c.type, u"eight", {10, 10, 100, 20});
        SetLooks(eight, std::vector<RCPtr<LLookDescriptor>>(8, SolidLook(kComboColor)));
        RCPtr<LControlDescriptor> seven = DescribeAs(c.type, u"seven", {10, 40, 100, 20});
        SetLooks(seven, std::vector<RCPtr<LLookDescriptor>>(7, SolidLook(kComboColor)));
        ASSERT_TRUE(Show({eight, seven}));
        ASSERT_TRUE(Child(u"eight") && Child(u"seven"));
        EXPECT_EQ(Child(u"eight")->GetLookName(6).ToNarrow().GetString(), std::string(c.six));
        EXPECT_EQ(Child(u"eight")->GetLookName(7).ToNarrow().GetString(), std::string("Look Index 07:"));
        EXPECT_EQ(Child(u"seven")->GetLookName(7).ToNarrow().GetString(), std::string("Undefined Look Index 07:"));
        window->DestroyWindow();
        window = nullptr;
        TestSupport::Gui::PumpMessages();
    }
}
}
