// The members the frame gives the list and drop-down classes: selecting every item of a list,
// the texts and records of a list, a checked list's record, the look names of the combo box, the
// checked combo box and the combo view, the list's own handler map before and after the control
// is created, and what new lists and drop-down controls start with.
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboSlider.h"
#include "ZIZizuzorir/Controls/ComboView.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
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
    // SelectAll makes its selection through this virtual method, so failing here is enough to make
    // it report failure.
    HRESULT SelectItems(int32_t, int32_t) override { return E_FAIL; }
};

// A list that hears "NID_PROBE" through its own handler map, which answers `answer`, and through
// the control base's, and "NID_OTHER" through the control base's only.
class ProbeList : public LListBox
{
public:
    using LListBox::LListBox;
    // "NID_PROBE" goes into both maps, so one notification can reach AtList, AtBase or both, and
    // the order of the entries in `heard` tells which ran first.
    void Listen(const RCPtr<LNotificationDistributor>& sender)
    {
        using ListHandler = LNotificationHandler<LListBox>::Handler;
        // The map takes members of LListBox, so the pointer to a ProbeList member is cast to the
        // base's type. Calling through it is valid because the object really is a ProbeList.
        mNotificationHandler->RegisterHandler(static_cast<ListHandler>(&ProbeList::AtList), 0, sender, u"NID_PROBE", 0);
        for (const WCHAR* name : {u"NID_PROBE", u"NID_OTHER"})
            GetHandlers()->RegisterHandler(static_cast<Handler>(&ProbeList::AtBase), 0, sender, name, 0);
    }
    // Hands over the entries and leaves the list empty, so each check sees just what came since
    // the one before.
    std::vector<std::string> TakeHeard() { return std::exchange(heard, {}); }

    // With 0 the notification goes on to the control base's handlers; with 1 it stops at the list.
    int32_t answer = 0;

private:
    int32_t AtList(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
    {
        heard.push_back("list");
        return answer;
    }
    int32_t AtBase(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification, int32_t)
    {
        // Records the notification's name where AtList records "list", which keeps the two
        // handlers apart in the expected results.
        heard.push_back(StringW(notification->GetName()).ToNarrow().GetString());
        return 1;
    }
    std::vector<std::string> heard;
};

class ListMembersTest : public ListScene
{};

using Heard = std::vector<std::string>;

TEST_F(ListMembersTest, TheListsOwnHandlersServeOnlyACreatedListAndTheirAnswerDecidesWhetherTheBaseHears)
{
    RCPtr<ProbeList> list(new ProbeList(nullptr, StringW(u"probe")));
    ASSERT_GE(list->Initialize(), 0);
    RCPtr<LNotificationDistributor> sender(new LNotificationDistributor);
    list->Listen(sender);
    // Every call sends a fresh notification without a payload and returns the distributor's
    // result, which the checks read as well as the handlers' record.
    auto send = [&](const WCHAR* name) { return sender->Distribute(LNotification::Create(name, nullptr)); };

    // S_OK although no handler runs: the list is a registered client of the sender, and it is the
    // list that holds the notification back until it is created.
    ASSERT_EQ(send(u"NID_PROBE"), S_OK);
    EXPECT_EQ(list->TakeHeard(), Heard{}) << "not created yet: straight to the base, which waits too";
    list->SetCreated();
    send(u"NID_PROBE");
    EXPECT_EQ(list->TakeHeard(), (Heard{"list", "NID_PROBE"})) << "0: the base hears it too";
    list->answer = 1;
    send(u"NID_PROBE");
    EXPECT_EQ(list->TakeHeard(), Heard{"list"});

    // Its own map holds no "NID_OTHER": the base still drops its entry and the registration.
    EXPECT_EQ(list->UnregisterNotification(sender, InternNotificationID(u"NID_OTHER")), S_OK);
    int32_t flags = 0;
    // E_FAIL shows that the sender no longer knows the list under this name, and the S_FALSE of
    // the next send that nobody took the notification.
    EXPECT_EQ(sender->GetClientFlags(RCPtr<LNotificationReceiver>(list), u"NID_OTHER", flags), E_FAIL);
    EXPECT_EQ(send(u"NID_OTHER"), S_FALSE);
    // Register restores the sender's side alone. The handler entry was dropped by
    // UnregisterNotification, so the notification arrives and finds nothing to call.
    list->Register(sender, u"NID_OTHER", 0);
    send(u"NID_OTHER");
    EXPECT_EQ(list->TakeHeard(), Heard{}) << "registered again, but the base's entry is gone";
    EXPECT_EQ(sender->GetClientFlags(RCPtr<LNotificationReceiver>(list), u"NID_PROBE", flags), S_OK);
    // The list is still registered for both names here, so the sender is emptied before the two go
    // out of scope.
    sender->RemoveAllClients();
}

TEST(CheckedListRecordTest, AssignedToItselfItKeepsBothReferences)
{
    // The record is the sole owner of both objects. An assignment that released the old references
    // before taking the new ones would destroy them while copying from itself.
    LCheckedListBox::ItemData record;
    record.data = LWrapperStringable::Create(StringW(u"one"));
    record.icon = LBitmap::CreateFilledBitmap({2, 2}, {1, 0, 0, 1});
    // Plain pointers, because another RCPtr would add a reference and spoil the counts of 1
    // expected at the end.
    const LTaggableObject* data = record.data.Get();
    const LBitmap* icon = record.icon.Get();
    // The alias keeps the statement from reading record = record, which compilers may warn about;
    // it is the same object all the same.
    const LCheckedListBox::ItemData& same = record;
    record = same;
    // These are ASSERTs because the counts below are read through the plain pointers, which are
    // good only while the record still holds the same objects.
    ASSERT_EQ(record.data.Get(), data);
    ASSERT_EQ(record.icon.Get(), icon);
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_EQ(icon->GetRefCount(), 1);
}

TEST_F(ListMembersTest, NewListsHoldNothingAndNewDropDownControlsAreClosedWithNothingChosen)
{
    // The checked list is held as an LListBox, so both kinds go through the same checks; the trace
    // names the one that fails.
    const RCPtr<LListBox> lists[] = {RCPtr<LListBox>(new LListBox(nullptr, StringW(u"list"))),
                                     RCPtr<LListBox>(new LCheckedListBox(nullptr, StringW(u"checked")))};
    for (const RCPtr<LListBox>& list : lists)
    {
        SCOPED_TRACE(list->GetName().ToNarrow().GetString());
        EXPECT_EQ(list->GetItemCount(), 0);
        EXPECT_EQ(list->GetSelectedCount(), 0);
        // An index of -1 means no item, for the anchor and the caret here and for the combo box's
        // selection below. The top index is 0 even with nothing in the list.
        EXPECT_EQ(list->GetAnchorIndex(), -1);
        EXPECT_EQ(list->GetCaretIndex(), -1);
        EXPECT_EQ(list->GetTopIndex(), 0);
        EXPECT_EQ(list->GetRowHeight(), 14) << "until its rows are measured";
    }
    RCPtr<LComboBox> combo(new LComboBox(nullptr, StringW(u"combo")));
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    const RCPtr<LDropDownControl> dropDowns[] = {
        combo, RCPtr<LDropDownControl>(new LComboView(nullptr, StringW(u"view"))),
        RCPtr<LDropDownControl>(new LComboSlider(nullptr, StringW(u"slider")))};
    for (const RCPtr<LDropDownControl>& dropDown : dropDowns)
        EXPECT_FALSE(dropDown->IsDropDownOpen()) << dropDown->GetName().ToNarrow().GetString();
}

TEST_F(ListMembersTest, SelectAllSelectsEveryItemAndReportsAFailedSelection)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 120, 100}));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->SelectAll()) << "no items to select";
    EXPECT_EQ(list->GetSelectedCount(), 0);
    Fill(list, {u"one", u"two", u"three"});
    EXPECT_TRUE(list->SelectAll());
    EXPECT_EQ(list->GetSelectedCount(), 3);
    // The arguments are a first index and a count: two items from index 2 would need an item 3,
    // but three items end at 2. A count of 0 is no error and answers S_FALSE.
    EXPECT_EQ(list->SelectItems(2, 2), E_INVALIDARG) << "past the last item";
    EXPECT_EQ(list->SelectItems(1, 0), S_FALSE);

    // This list has no items either, yet the answer is false where the empty list above gave true:
    // SelectAll calls SelectItems even then and goes by its result.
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
    // Index 2 equals the item count, so it is a valid place to insert, just behind the last item.
    // The new record is a default one and the items before it stay as they were.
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
        // Eight looks have the indices 0 to 7 and seven end at 6, so asking both controls for look
        // 7 gives a plain numbered name from one and an undefined one from the other. The vector
        // repeats a single look descriptor, as only the count matters here.
        RCPtr<LControlDescriptor> eight = DescribeAs(c.type, u"eight", {10, 10, 100, 20});
        SetLooks(eight, std::vector<RCPtr<LLookDescriptor>>(8, SolidLook(kComboColor)));
        RCPtr<LControlDescriptor> seven = DescribeAs(c.type, u"seven", {10, 40, 100, 20});
        SetLooks(seven, std::vector<RCPtr<LLookDescriptor>>(7, SolidLook(kComboColor)));
        ASSERT_TRUE(Show({eight, seven}));
        ASSERT_TRUE(Child(u"eight") && Child(u"seven"));
        // Both sides are compared as text; wrapping the expected name in a std::string keeps two
        // character pointers from being compared by address.
        EXPECT_EQ(Child(u"eight")->GetLookName(6).ToNarrow().GetString(), std::string(c.six));
        EXPECT_EQ(Child(u"eight")->GetLookName(7).ToNarrow().GetString(), std::string("Look Index 07:"));
        EXPECT_EQ(Child(u"seven")->GetLookName(7).ToNarrow().GetString(), std::string("Undefined Look Index 07:"));
        // Each round shows a window of its own with the same control names, so the old one is
        // destroyed, forgotten and its messages pumped before the next Show.
        window->DestroyWindow();
        window = nullptr;
        TestSupport::Gui::PumpMessages();
    }
}
}
