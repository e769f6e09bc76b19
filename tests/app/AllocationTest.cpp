// The allocation tables and table counts on the "Allocations" sub-page: the decoders, the refresh while
// the "Data" page is on view, choosing an entry by its cell and sending one value.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "TextGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {
// An allocation table whose entry e on port p holds 100 * p + e, except one entry that holds -1.
QVector<quint16> allocationTable(int port) {
    QVector<quint16> r(Hub::Qty_Allocations);
    for (int e = 0; e < r.size(); ++e)
        r[e] = static_cast<quint16>(100 * port + e);
    r[7] = 0xFFFF;
    return r;
}
} // namespace

class AllocationTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1, [this](const MbaxpRequest &request) {
            if (request.isWrite())
                writes.append(request);
        });
        return *form;
    }

    void ShowAllocations() {
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->TabSheet2);
    }

    // Chooses the cell as the user does, by moving the grid's current cell there and clicking it.
    void ChooseCell(int col, int row) {
        form->SGAllocationP1->setCurrentCell(row - 1, col);
        emit form->SGAllocationP1->cellClicked(row - 1, col);
    }

    bool SendControlsVisible() const {
        return !form->Edit26->isHidden() && !form->Button4->isHidden() && !form->Label65->isHidden();
    }

    QList<MbaxpRequest> writes;
};

TEST_F(AllocationTest, GridShowsRegisterNumbersAndDescriptionsFromTheStart) {
    TForm1 &form = Start();
    QTableWidget *grid = form.SGAllocationP1;
    ASSERT_EQ(grid->columnCount(), 6);
    ASSERT_EQ(grid->rowCount() + 1, 67);
    const QStringList header = {"Register", "Description", "P1", "P2 + 70", "P3 + 140", "P4 + 210"};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(GridCell(grid, col, 0), header[col]);

    struct Row {
        int row;
        const char *number, *description;
    };
    for (const Row &r :
         {Row{1, "700", "User Control Send Size"}, Row{2, "701", "User Control Receive Size"},
          Row{3, "702", "Broadcast to Primary Size"}, Row{4, "703", "Receive from Primary Size"},
          Row{5, "704", "Secondary 1 Transmit size"}, Row{6, "705", "Secondary 1 Receive size"},
          Row{65, "764", "Secondary 31 Transmit size"}, Row{66, "765", "Secondary 31 Receive size"}}) {
        EXPECT_EQ(GridCell(grid, 0, r.row), r.number);
        EXPECT_EQ(GridCell(grid, 1, r.row), r.description);
    }
    EXPECT_EQ(GridCell(grid, 2, 1), "");
    EXPECT_FALSE(SendControlsVisible());
}

TEST_F(AllocationTest, TheTickShowsTheDecodedTablesOnlyWhileTheDataPageIsOnView) {
    TForm1 &form = Start();
    for (int port = 1; port <= 4; ++port)
        form.Mbaxp1->InjectResultOk(static_cast<short>(46 + port), allocationTable(port));
    form.Mbaxp1->InjectResultOk(5, {12, 0, 3, 40, 56});
    EXPECT_EQ(form.AllocationsP3[65], 365);
    EXPECT_EQ(form.AllocationsP2[7], -1);
    EXPECT_EQ(form.P4Tables, 40);
    EXPECT_EQ(form.TotalTables, 56);

    // Status page on view: nothing on the data page changes.
    form.Timer3Timer();
    EXPECT_EQ(GridCell(form.SGAllocationP1, 2, 1), "");
    EXPECT_EQ(form.Label28->text(), "Tables Used by Port 1:");

    // Any sub-page of "Data" will do.
    form.PageControl1->setCurrentWidget(form.TSAllocations);
    form.PageControl2->setCurrentWidget(form.UserControl);
    form.Timer3Timer();
    QTableWidget *grid = form.SGAllocationP1;
    EXPECT_EQ(GridCell(grid, 2, 1), "100");
    EXPECT_EQ(GridCell(grid, 3, 1), "200");
    EXPECT_EQ(GridCell(grid, 4, 66), "365");
    EXPECT_EQ(GridCell(grid, 5, 66), "465");
    EXPECT_EQ(GridCell(grid, 5, 8), "-1");
    EXPECT_EQ(form.Label28->text(), "Tables Used by Port 1: 12");
    EXPECT_EQ(form.Label31->text(), "Tables Used by Port 2: 0");
    EXPECT_EQ(form.Label32->text(), "Tables Used by Port 3: 3");
    EXPECT_EQ(form.Label33->text(), "Tables Used by Port 4: 40");
    EXPECT_EQ(form.Label36->text(), "Tables available to be allocated: 56");
}

TEST_F(AllocationTest, AShortReplyLeavesTheStoredValuesAsTheyWere) {
    TForm1 &form = Start();
    form.Mbaxp1->InjectResultOk(48, allocationTable(2));
    form.Mbaxp1->InjectResultOk(5, {1, 2, 3, 4, 5});

    form.Mbaxp1->InjectResultOk(48, QVector<quint16>(10, 9));
    form.Mbaxp1->InjectResultOk(5, {7, 7});
    EXPECT_EQ(form.AllocationsP2[0], 200);
    EXPECT_EQ(form.AllocationsP2[9], 209);
    EXPECT_EQ(form.P1Tables, 1);
    EXPECT_EQ(form.TotalTables, 5);
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError")) << LastLogText();
}

struct TableCountCase {
    const char *name;
    short total;
    const char *caption;
};

class TableCountTest : public AllocationTest, public ::testing::WithParamInterface<TableCountCase> {};

TEST_P(TableCountTest, AvailableTablesOrTheOverAllocationWarning) {
    TForm1 &form = Start();
    ShowAllocations();
    form.Mbaxp1->InjectResultOk(5, {0, 0, 0, 0, static_cast<quint16>(GetParam().total)});
    form.Timer3Timer();
    EXPECT_EQ(form.Label36->text(), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Totals, TableCountTest,
    ::testing::Values(
        TableCountCase{"OverAllocated", -3,
                       "Too many tables allocated! Maximum amount excedeed by: 3 Tables please reduce some "
                       "allocations"},
        TableCountCase{
            "OverAllocatedByTheMost", -32768,
            "Too many tables allocated! Maximum amount excedeed by: 32768 Tables please reduce some "
            "allocations"},
        TableCountCase{"NoneLeft", 0, "Tables available to be allocated: 0"},
        TableCountCase{"SomeLeft", 5, "Tables available to be allocated: 5"}),
    CaseName);

struct ChosenCellCase {
    int col, row;
    short offset;
    const char *caption;
    int address;
};

class ChosenCellTest : public AllocationTest, public ::testing::WithParamInterface<ChosenCellCase> {};

TEST_P(ChosenCellTest, AValueCellChoosesItsEntryAndSendWritesIt) {
    const ChosenCellCase &c = GetParam();
    TForm1 &form = Start();
    ShowAllocations();
    ChooseCell(c.col, c.row);
    EXPECT_EQ(form.AllocationOffset, c.offset);
    EXPECT_EQ(form.Label65->text(), c.caption);
    ASSERT_TRUE(SendControlsVisible());

    form.Edit26->setText("70000");
    form.Button4->click();
    ASSERT_EQ(writes.size(), 1);
    const MbaxpRequest &w = writes[0];
    EXPECT_EQ(w.kind, MbaxpRequest::PresetMultiple);
    EXPECT_EQ(w.handle, 0);
    EXPECT_EQ(w.slaveId, 16);
    EXPECT_EQ(w.address, c.address);
    EXPECT_EQ(w.quantity, 1);
    EXPECT_EQ(w.updateRate, 100);
    EXPECT_EQ(w.values, QVector<quint16>{4464}) << "the low 16 bits of 70000";
    EXPECT_FALSE(SendControlsVisible());
    EXPECT_EQ(form.Edit26->text(), "70000");

    // Clicking the same cell again brings the send controls back.
    ChooseCell(c.col, c.row);
    EXPECT_TRUE(SendControlsVisible());
}

INSTANTIATE_TEST_SUITE_P(Cells, ChosenCellTest,
                         ::testing::Values(ChosenCellCase{2, 1, 0, "Send value to: 40700", 699},
                                           ChosenCellCase{3, 1, 70, "Send value to: 40770", 769},
                                           ChosenCellCase{4, 6, 145, "Send value to: 40845", 844},
                                           ChosenCellCase{5, 66, 275, "Send value to: 40975", 974}),
                         [](const ::testing::TestParamInfo<ChosenCellCase> &info) {
                             return "Column" + std::to_string(info.param.col) + "Row" +
                                    std::to_string(info.param.row);
                         });

TEST_F(AllocationTest, TheDescriptionColumnHidesTheSendControls) {
    TForm1 &form = Start();
    ShowAllocations();
    ChooseCell(4, 10);
    form.Edit26->setText("12");
    ChooseCell(1, 10);
    EXPECT_EQ(form.AllocationOffset, -1);
    EXPECT_FALSE(SendControlsVisible());
    EXPECT_EQ(form.Label65->text(), "Send value to: 40699");
    // With no entry chosen there is nothing to address: a "Send" that still arrives writes nothing.
    form.Button4Click();
    EXPECT_TRUE(writes.isEmpty());

    // Another entry keeps the text typed for the last one.
    ChooseCell(2, 3);
    EXPECT_EQ(form.Edit26->text(), "12");
}

TEST_F(AllocationTest, ATextThatIsNoNumberIsReportedAndNothingIsSent) {
    TForm1 &form = Start();
    ShowAllocations();
    ChooseCell(2, 1);
    for (const char *text : {"", "abc", "99999999999"}) {
        writes.clear();
        form.Edit26->setText(text);
        form.Button4->click();
        EXPECT_TRUE(writes.isEmpty()) << text;
        EXPECT_EQ(LastLogText(),
                  QString(" - Exception: EConvertError : '%1' is not a valid integer value").arg(text));
        EXPECT_TRUE(SendControlsVisible()) << text;
    }
}
