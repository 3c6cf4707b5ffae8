// The multi-column list box made from a skin in a window on the test's Xvfb: header clicks
// through XTest sorting every column together with the selected row's highlight following; the
// selection and the hovered row kept across the columns; one vertical position; rows inserted;
// the columns' item notifications passed on with the column and row; columns found by number.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Texts = std::vector<std::string>;

// A list 100 pixels high shows five rows of kRowHeight, so tests that need rows out of view must
// add more than five.
constexpr double kColumnWidth = 90, kHeaderHeight = 20, kRowHeight = 20;
// The table's place in the window.
constexpr PointT<int32_t> kTable{10, 10};

// ShowTable has to succeed before Column or table is used, since both go through the pointer it
// fills in. RowPath and CellStrip only compute names and places and need no live table.
class MultiColumnListBoxTest : public ListScene
{
protected:
    // A table of `columns` columns (numbered from `first`) 100 pixels high under headers, with a
    // vertical bar.
    static RCPtr<LControlDescriptor> DescribeTable(int columns, int first = 1, bool headers = true)
    {
        // The height of 120 is the header's 20 plus the lists' 100. Three columns take 270 of the
        // 300 pixels of width.
        RCPtr<LControlDescriptor> table = ScrollingTests::DescribeAs(u"Framework.listbox2ColumnSortable", u"table",
                                                                     {double(kTable.x), double(kTable.y), 300, 120});
        SetLooks(table, {SolidLook(0xFF303030u)});
        for (int c = 0; c < columns; ++c)
        {
            // Columns stand side by side without a gap: the third starts at x = 180. The place
            // depends on c alone, so a table numbered from 3 still has its first list at x = 0.
            const double x = c * kColumnWidth;
            const int n = first + c;
            if (headers)
            {
                RCPtr<LControlDescriptor> header = ScrollingTests::DescribeAs(
                    u"Framework.Button", StringW::Format(u"buttonColumnHeader%d", n).GetString(),
                    {x, 0, kColumnWidth, kHeaderHeight});
                SetLooks(header, {SolidLook(0xFF808080u)});
                AddChild(table, header);
            }
            // The list carries the same number as its header and starts at y = 20 even when
            // headers are left out.
            AddChild(table, DescribeList(StringW::Format(u"listboxNoScroll%d", n).GetString(),
                                         {x, kHeaderHeight, kColumnWidth, 100}, kRowHeight));
        }
        // The bar is a child of the table and not of a list, so one bar serves all columns.
        AddChild(table, ScrollingTests::DescribeBar(u"vBar", 1, 16, 0xFF404040u, 0xFFC0C0C0u));
        return table;
    }
    // Builds the table with columns numbered from 1 and fills it row by row. It returns false if
    // the skin fails to load, if the table found has another column count, or if a row is refused,
    // so callers assert on it.
    bool ShowTable(int columns, const std::vector<std::vector<std::u16string>>& rows)
    {
        if (!Show({DescribeTable(columns)}))
            return false;
        table = Child<LMultiColumnListBox>(u"table");
        if (!table || table->GetColumnCount() != columns)
            return false;
        for (const auto& row : rows)
        {
            // Each row gets an array of its own with one item per column; InsertRow refuses an
            // array of another size.
            RCPtr<LTaggableArray> items = LTaggableArray::Create(0, 0);
            for (const std::u16string& text : row)
                items->Add(LListBox::CreateTextItem(StringW(text.c_str())));
            // The current row count as index appends. A refusal comes back as a negative error
            // code, hence the test for less than zero.
            if (table->InsertRow(table->GetRowCount(), items) < 0)
                return false;
        }
        // Listening starts once the rows are in, so notifications raised while they were inserted
        // are not recorded.
        listener->Listen(table, {u"NID_SELECTION_CHANGE", u"NID_ITEM_RIGHT_CLICK", u"NID_ITEM_DOUBLE_CLICKED"});
        PumpMessages();
        return true;
    }
    // Reads through the table and not through the column's list, and covers rows scrolled out of
    // view too.
    Texts Column(int32_t column)
    {
        Texts texts;
        for (int32_t r = 0; r < table->GetRowCount(); ++r)
            texts.push_back(table->GetItemText(column, r).ToNarrow().GetString());
        return texts;
    }
    // The path of the row control of the column's row.
    static std::string RowPath(int column, int row)
    {
        // Row counts the row controls from the top of the view, not the rows of data, and the
        // names count from 1: RowPath(2, 3) gives "table/listboxNoScroll3/ItemControl4".
        return "table/listboxNoScroll" + std::to_string(column + 1) + "/ItemControl" + std::to_string(row + 1);
    }
    // A strip of the cell right of its text, in window coordinates.
    static RECT CellStrip(int column, int row)
    {
        // Row is again a place in the view, as no scroll offset enters here. Column 1, row 1
        // starts at (100, 50), which gives the strip {150, 52, 185, 68}.
        const int x = kTable.x + int(column * kColumnWidth), y = kTable.y + int(kHeaderHeight + row * kRowHeight);
        return {x + 50, y + 2, x + int(kColumnWidth) - 5, y + int(kRowHeight) - 2};
    }

    RCPtr<LMultiColumnListBox> table;
};

TEST_F(MultiColumnListBoxTest, AHeaderClickSortsEveryColumnAndTheSelectedRowFollowsWithItsLook)
{
    // The mixed case matters: comparing character codes would give A, C, b, while ignoring case
    // gives A, b, C. The selected row "b" moves from 0 to 1 either in order or in highlight only
    // if the sort carries its state along.
    ASSERT_TRUE(ShowTable(3, {{u"b", u"2", u"x"}, {u"A", u"1", u"y"}, {u"C", u"3", u"z"}}));
    table->SetSelection(0, -1, true);
    table->SetRowAltLook(0, true);
    // Drops what the selection above may have reported, so the check for silence below concerns
    // the sort alone.
    listener->heard.clear();
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Click("table/buttonColumnHeader1"));
    EXPECT_EQ(Column(0), (Texts{"A", "b", "C"})) << "ignoring case";
    EXPECT_EQ(Column(1), (Texts{"1", "2", "3"}));
    EXPECT_EQ(Column(2), (Texts{"y", "x", "z"}));
    EXPECT_EQ(table->GetSortColumn(), 0);
    // The flag is the opposite of the order now shown: false after A, b, C and true after C, b, A.
    EXPECT_FALSE(table->GetSortAscending(0));
    EXPECT_TRUE(listener->heard.empty()) << "the sort reports no selection change";
    for (int32_t c = 0; c < 3; ++c)
    {
        EXPECT_TRUE(table->GetColumn(c)->IsItemSelected(1)) << c;
        EXPECT_TRUE(table->GetColumn(c)->GetItemAltLook(1)) << c;
    }
    // The table ends at y = 130, so this point lies below it and no hover look can alter the
    // colours captured next.
    input.Move("", {300, 190});
    input.Step(50);
    Image shot = CaptureWindow(window->m_hWnd);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_TRUE(RegionIsColor(shot, CellStrip(c, 1), RowLookColor(10))) << "selected, alternate: column " << c;
        // Row 0 was the selected one before the sort and must be back to the plain look.
        EXPECT_TRUE(RegionIsColor(shot, CellStrip(c, 0), RowLookColor(0))) << c;
    }

    ASSERT_TRUE(input.Click("table/buttonColumnHeader1"));
    EXPECT_EQ(Column(0), (Texts{"C", "b", "A"}));
    EXPECT_EQ(Column(2), (Texts{"z", "x", "y"}));
    EXPECT_TRUE(table->GetSortAscending(0));
}

TEST_F(MultiColumnListBoxTest, TheSelectionAndTheHoveredRowAreKeptAcrossTheColumns)
{
    ASSERT_TRUE(ShowTable(2, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}, {u"d", u"4"}}));
    // Selects through the second column's own list, to show that a change made in one list reaches
    // its neighbour and the table.
    table->GetColumn(1)->SetSelection(3, 3, true);
    EXPECT_TRUE(table->GetColumn(0)->IsItemSelected(3));
    EXPECT_EQ(table->GetSelectedRow(), 3);
    // Two lists changed their selection, yet the table reports it once.
    EXPECT_EQ(listener->TakeNames(), Texts{"NID_SELECTION_CHANGE"});

    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Move(RowPath(0, 2)));
    // Reads the column the pointer is not over, so a lit row there can only come from the table
    // passing the hover on.
    auto lit = [&](int column, int row) {
        return (table->GetColumn(column)->GetItemControl(row)->GetConditions() & kHoverOrHighlighted) != 0;
    };
    EXPECT_TRUE(lit(1, 2));
    EXPECT_FALSE(lit(1, 1));
    ASSERT_TRUE(input.Move(RowPath(0, 1)));
    // The old row must go dark in the other column as well, or a trail of lit rows would stay
    // behind.
    EXPECT_FALSE(lit(1, 2));
    EXPECT_TRUE(lit(1, 1));
}

TEST_F(MultiColumnListBoxTest, ThePanelsBarScrollsEveryColumnAndTheHeadersStay)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int r = 0; r < 12; ++r)
        rows.push_back({StringW::Format(u"a%d", r).GetString(), StringW::Format(u"b%d", r).GetString()});
    ASSERT_TRUE(ShowTable(2, rows));
    // Taken before scrolling, as the reference for the header's place afterwards.
    const PointT<double> header = table->GetChildControl(StringW(u"buttonColumnHeader2"))->GetWindowOrigin();
    // Set on the table, not on a list. Two rows of 20 make an offset of 40, so each list should
    // have row 2 at its top.
    table->SetScrollOffset({0, 2 * kRowHeight});
    PumpMessages();
    for (int32_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(table->GetColumn(c)->GetScrollOffset().y, 2 * kRowHeight) << c;
        EXPECT_EQ(table->GetColumn(c)->GetTopIndex(), 2) << c;
    }
    EXPECT_EQ(table->GetChildControl(StringW(u"buttonColumnHeader2"))->GetWindowOrigin().y, header.y);
    EXPECT_EQ(RowTexts(table->GetColumn(1)).front(), "b2");
}

TEST_F(MultiColumnListBoxTest, RowsOfTheWrongSizeOrPastTheEndAreRefusedAndOneAtTheCountIsAppended)
{
    ASSERT_TRUE(ShowTable(2, {{u"a", u"1"}}));
    RCPtr<LTaggableArray> one = LTaggableArray::Create(0, 0);
    one->Add(LListBox::CreateTextItem(StringW(u"x")));
    RCPtr<LTaggableArray> two = LTaggableArray::Create(0, 0);
    two->Add(LListBox::CreateTextItem(StringW(u"b")));
    two->Add(LListBox::CreateTextItem(StringW(u"2")));
    EXPECT_EQ(table->InsertRow(0, one), E_INVALIDARG);
    // With one row the highest index accepted is 1, the count itself; 2 would leave a gap.
    EXPECT_EQ(table->InsertRow(2, two), E_INVALIDARG);
    EXPECT_EQ(table->GetRowCount(), 1);
    EXPECT_GE(table->InsertRow(1, two), 0);
    EXPECT_EQ(Column(0), (Texts{"a", "b"}));
    EXPECT_EQ(Column(1), (Texts{"1", "2"}));
    // Setting needs an existing row: index 2 equals the count now and is refused, where InsertRow
    // would append.
    EXPECT_EQ(table->SetRow(2, two), E_INVALIDARG);
    EXPECT_EQ(table->RemoveRow(5), E_INVALIDARG);
    // Reads outside the table give an empty text or a null item instead of an error code.
    EXPECT_EQ(table->GetItemText(7, 0), StringW());
    EXPECT_FALSE(table->GetItem(0, 9));
    EXPECT_EQ(table->FindString(StringW(u"b"), 3, false), -1);
    EXPECT_EQ(table->RemoveRow(0), 1);
    // Sorting columns that do not exist changes nothing.
    EXPECT_EQ(table->SortByColumn(2, true), E_INVALIDARG);
    EXPECT_FALSE(table->GetSortAscending(2));
    table->PerformSort(-1);
    EXPECT_EQ(table->GetSortColumn(), -1);
}

// A cell of choices reads as the column shows it: the choice its tag holds.
TEST_F(MultiColumnListBoxTest, ACellOfChoicesReadsAsTheChosenText)
{
    ASSERT_TRUE(ShowTable(2, {{u"a", u"1"}}));
    StringArrayT texts;
    texts.Add(StringW(u"one"));
    texts.Add(StringW(u"two"));
    RCPtr<LTaggableArray> choices = MakeStringableArray(texts);
    RCPtr<LTaggableArray> row = LTaggableArray::Create(0, 0);
    row->Add(LListBox::CreateTextItem(StringW(u"b")));
    // The row holds the same object as the local pointer, so a tag set later shows in the cell
    // without another SetRow.
    row->Add(RCPtr<LTaggableObject>(choices.Get()));
    ASSERT_GE(table->InsertRow(1, row), 0);
    EXPECT_EQ(Column(1), (Texts{"1", ""})) << "nothing chosen";
    choices->SetTag(RCPtr<LRefCountedObject>(LWrapperStringable::Create(u"two").Get()));
    EXPECT_EQ(Column(1), (Texts{"1", "two"}));
    EXPECT_EQ(table->GetColumn(1)->GetItemText(1), StringW(u"two")) << "as the column reads it";
}

TEST_F(MultiColumnListBoxTest, TheColumnsItemNotificationsComeWithTheirColumnAndRow)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int r = 0; r < 6; ++r)
        rows.push_back({u"a", u"b", StringW::Format(u"c%d", r).GetString()});
    ASSERT_TRUE(ShowTable(3, rows));
    table->SetScrollOffset({0, 2 * kRowHeight});
    PumpMessages();
    listener->heard.clear();
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // With the top at row 2, the fourth row control shows row 2 + 3 = 5.
    ASSERT_TRUE(input.Click(RowPath(2, 3), 4)); // row 5, the top being row 2
    ASSERT_FALSE(listener->heard.empty());
    EXPECT_EQ(listener->heard[0].name, "NID_ITEM_RIGHT_CLICK");
    // The cast to a reference throws on a payload of another type, which fails the test. The
    // assertion above keeps index 0 valid.
    auto& right = dynamic_cast<LColumnRowPair&>(*listener->heard[0].payload);
    EXPECT_EQ(right.first, 2);
    EXPECT_EQ(right.second, 5);
    // The text form holds the column alone, not row 5.
    EXPECT_EQ(right.ToString(), StringW(u"2"));
    listener->heard.clear();
    ASSERT_TRUE(input.DoubleClick(RowPath(2, 3)));
    // Searched by name because a double click may report other notifications first, such as a
    // selection change.
    auto doubled = std::find_if(listener->heard.begin(), listener->heard.end(),
                                [](const Heard& heard) { return heard.name == "NID_ITEM_DOUBLE_CLICKED"; });
    ASSERT_NE(doubled, listener->heard.end());
    auto& pair = dynamic_cast<LColumnRowPair&>(*doubled->payload);
    EXPECT_EQ(pair.first, 2);
    // Unlike the right click, the double click's pair has -1 in place of the row.
    EXPECT_EQ(pair.second, -1);
}

TEST_F(MultiColumnListBoxTest, ColumnsAreCountedFromOneUpToTheFirstMissingNumber)
{
    // ShowTable cannot serve here: it numbers from 1 and fails when the column count differs from
    // the one asked for.
    RCPtr<LControlDescriptor> described = DescribeTable(1, 3, false);
    ASSERT_TRUE(Show({described}));
    table = Child<LMultiColumnListBox>(u"table");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetColumnCount(), 0) << "\"listboxNoScroll3\" without 1 and 2";
    EXPECT_EQ(table->GetRowCount(), 0);
    EXPECT_EQ(table->GetSelectedRow(), -1);
    EXPECT_EQ(table->GetClientRect().width, 0);
    // Sorting with no columns has to return without reaching for column 0.
    table->PerformSort(0);
    EXPECT_EQ(table->SetColumnHeaderText(0, StringW(u"x")), E_INVALIDARG);
}
}
