// The one-second poll: which reads each cycle fires and in what order, the extra reads of the data
// sub-pages, the start-up latch, and how every result is routed by its handle.
#include "FormFixture.h"

#include "ClickableLabel.h"
#include "FormWidgets.h"
#include "ILLed.h"
#include "Mbaxp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <functional>

namespace {
// One request as the hub sees it.
struct Read {
    // Each field is copied from an MbaxpRequest in Start: handle is the slot a result comes back
    // on, unit is the request's slaveId, address and quantity give the register block, and rate is
    // its update rate in milliseconds.
    short handle, unit;
    int address;
    short quantity;
    int rate;
    // All five fields must match, so an EXPECT_EQ between two QList<Read> passes only when both
    // lists hold the same requests in the same order.
    bool operator==(const Read &o) const {
        return handle == o.handle && unit == o.unit && address == o.address && quantity == o.quantity &&
               rate == o.rate;
    }
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a wrong read prints as "{h 98, unit 18, @4104, q 1, 2500 ms}" and not as raw bytes.
void PrintTo(const Read &r, std::ostream *os) {
    *os << "{h " << r.handle << ", unit " << r.unit << ", @" << r.address << ", q " << r.quantity << ", "
        << r.rate << " ms}";
}

// The hub's documented wire values, written out here rather than taken from the register map, so that
// a slip in the map shows up as a failing poll.
const QList<Read> StatusPageCycle = {
    {17, 17, 999, 11, 2500},   {18, 18, 999, 11, 2500},  {19, 19, 999, 11, 2500},  {20, 20, 999, 11, 2500},
    {1, 16, 99, 108, 2500},    {2, 16, 499, 31, 2500},   {5, 16, 979, 5, 2500},    {9, 16, 6999, 10, 2500},
    {10, 16, 8999, 15, 60000}, {27, 17, 1099, 72, 2500}, {28, 18, 1099, 72, 2500}, {29, 19, 1099, 72, 2500},
    {30, 20, 1099, 72, 2500},  {47, 16, 699, 66, 2500},  {48, 16, 769, 66, 2500},  {49, 16, 839, 66, 2500},
    {50, 16, 909, 66, 2500},
};

// Chooses item k of a table list, giving it its 32 tables first when it has none yet.
void choose(QComboBox *list, int k) {
    // Adds items named by their own index until the list holds Hub::TableExchangeTables. A list
    // that is already that long is left as it is, so calling this twice on one list only changes
    // the choice.
    while (list->count() < Hub::TableExchangeTables)
        list->addItem(QString::number(list->count()));
    list->setCurrentIndex(k);
}
} // namespace

// Records every read the hub object fires. ExtraReads runs one cycle and drops the fixed part of
// it, and ShowData brings one data sub-page into view.
class PollTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        // Mbaxp1 is the context object, so the recording ends with that object; the lambda appends
        // to the fixture's own fired list.
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1, [this](const MbaxpRequest &request) {
            // The one write these tests meet is the unit name that shutdown sends.
            if (request.isWrite())
                return;
            // The update rate is kept so a read fired at the wrong rate fails, as the 60000 ms
            // entry of the cycle table would.
            fired.append(
                {request.handle, request.slaveId, request.address, request.quantity, request.updateRate});
        });
        return *form;
    }

    // The reads of one cycle beyond the seventeen every cycle fires.
    QList<Read> ExtraReads() {
        fired.clear();
        form->Button1Click();
        // EXPECT rather than ASSERT lets the test go on; if the cycle is short, mid() below
        // returns an empty list, and the caller's own check fails too.
        EXPECT_GE(fired.size(), StatusPageCycle.size());
        EXPECT_EQ(fired.mid(0, StatusPageCycle.size()), StatusPageCycle);
        return fired.mid(StatusPageCycle.size());
    }

    void ShowData(QWidget *subPage) {
        // The outer page must show the allocations tab as well as the sub-page;
        // OnlyTheDataPageOnViewAddsReads shows that a sub-page under a hidden tab adds nothing.
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(subPage);
    }

    // Nothing clears this but ExtraReads, so a test that does not call it sees every read since
    // Start, in firing order.
    QList<Read> fired;
};

TEST_F(PollTest, EachTickFiresTheSeventeenReadsInOrder) {
    TForm1 &form = Start();
    form.Timer3Timer();
    EXPECT_EQ(fired, StatusPageCycle);

    // The cycle never waits for replies: the next tick fires the same slots again.
    form.Timer3Timer();
    // Nothing was cleared between the ticks, so the list now holds 34 reads: the cycle twice, in
    // the same order.
    EXPECT_EQ(fired, StatusPageCycle + StatusPageCycle);
}

TEST_F(PollTest, AfterShutdownATickFiresNothingButTheLatchStillAdvances) {
    TForm1 &form = Start();
    // After the close query no tick fires a read, yet the start-up latch below still opens.
    form.FormCloseQuery();
    for (int tick = 0; tick < 4; ++tick)
        form.Timer3Timer();
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(form.AppStared);
}

TEST_F(PollTest, TheStartUpLatchOpensAfterTheFourthTickAndTheCounterRestsAtTen) {
    TForm1 &form = Start();
    for (int tick = 1; tick <= 12; ++tick) {
        form.Timer3Timer();
        // Traced: ticks 1 to 3 leave the latch shut, tick 4 opens it, and it stays open.
        EXPECT_EQ(form.AppStared, tick >= 4) << "tick " << tick;
        // The counter follows the tick up to 10 and then stops: tick 12 still reads 10.
        EXPECT_EQ(form.StartUpCounter, std::min(tick, 10)) << "tick " << tick;
    }
}

TEST_F(PollTest, TableExchangeReadsOnlyTheChosenTables) {
    TForm1 &form = Start();
    ShowData(form.TableExchange);
    EXPECT_TRUE(ExtraReads().isEmpty()) << "no table chosen";

    // Port 2's receive table 5 gives handle 98 on unit 18. Its quantity edit still holds "0", and
    // that becomes one register.
    choose(form.TabExRxP2, 5);
    EXPECT_EQ(ExtraReads(), (QList<Read>{{98, 18, 4104, 1, 2500}}))
        << "the quantity edit's \"0\" reads one register";
    EXPECT_EQ(form.TExAddress[5], 4104);

    // Transmit before receive, port by port; each side clamps the quantity to its own table length.
    choose(form.TabExTxP1, 0);
    choose(form.TabExRxP1, 31);
    choose(form.TabExTxP3, 7);
    choose(form.TabExTxP4, 2);
    choose(form.TabExRxP4, 3);
    form.Edit27->setText("500");
    form.Edit28->setText("many");
    form.Edit29->setText("-3");
    form.Edit30->setText("112");
    EXPECT_EQ(ExtraReads(), (QList<Read>{{87, 17, 3999, 111, 2500},
                                         {97, 17, 4130, 112, 2500},
                                         {98, 18, 4104, 1, 2500},
                                         {89, 19, 4006, 1, 2500},
                                         {90, 20, 4001, 111, 2500},
                                         {100, 20, 4102, 112, 2500}}));
    // TExAddress holds the transmit tables of ports 1 to 4 and then the receive tables. The zeros
    // are port 2's transmit table and port 3's receive table, which were never chosen.
    const short expected[8] = {3999, 0, 4006, 4001, 4130, 4104, 0, 4102};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(form.TExAddress)));

    // A choice taken back reads nothing.
    form.TabExRxP2->setCurrentIndex(-1);
    // Only handle 98 must be gone; the other choices still add their reads.
    for (const Read &read : ExtraReads())
        EXPECT_NE(read.handle, 98);
}

TEST_F(PollTest, OnlyTheDataPageOnViewAddsReads) {
    TForm1 &form = Start();
    // A table is chosen and its sub-page is current, but the outer tab shows a port page, so the
    // cycle adds nothing.
    choose(form.TabExTxP1, 1);
    form.PageControl2->setCurrentWidget(form.TableExchange);
    form.PageControl1->setCurrentWidget(form.Port1);
    EXPECT_TRUE(ExtraReads().isEmpty());

    ShowData(form.TabSheet2);
    EXPECT_TRUE(ExtraReads().isEmpty()) << "Allocations";

    // The broadcast sub-page adds one read per port. Port p uses handle 106 + p and unit 16 + p,
    // so port 1 uses handle 107 on unit 17, and each read asks for 3 registers.
    ShowData(form.BroadCastControls);
    const QList<Read> extra = ExtraReads();
    ASSERT_EQ(extra.size(), 4);
    for (int port = 1; port <= 4; ++port) {
        EXPECT_EQ(extra[port - 1].handle, 106 + port);
        EXPECT_EQ(extra[port - 1].unit, 16 + port);
        EXPECT_EQ(extra[port - 1].quantity, 3);
    }
}

// The six strings go into the two test areas' port, first-register and quantity edits. area1 and
// area2 are the reads that text must produce.
struct TestAreaCase {
    const char *name;
    const char *port1, *first1, *quantity1, *port2, *first2, *quantity2;
    Read area1, area2;
};

// Each case builds its own fixture, so one case's edits never carry over into the next.
class TestAreaPollTest : public PollTest, public ::testing::WithParamInterface<TestAreaCase> {};

TEST_P(TestAreaPollTest, UserControlReadsBothTestAreasWithClampedSettings) {
    const TestAreaCase &c = GetParam();
    TForm1 &form = Start();
    // Edit32, Edit31 and Edit35 belong to area 1, and Edit34, Edit33 and Edit36 to area 2.
    form.Edit32->setText(c.port1);
    form.Edit31->setText(c.first1);
    form.Edit35->setText(c.quantity1);
    form.Edit34->setText(c.port2);
    form.Edit33->setText(c.first2);
    form.Edit36->setText(c.quantity2);
    ShowData(form.UserControl);

    // Area 1 is always read on handle 121 and area 2 on handle 122, in that order, after the
    // cycle's fixed reads.
    EXPECT_EQ(ExtraReads(), (QList<Read>{c.area1, c.area2}));
    // UCAddress keeps the same address that went out on the wire.
    EXPECT_EQ(form.UCAddress[0], c.area1.address);
    EXPECT_EQ(form.UCAddress[1], c.area2.address);
}

// Traced from these cases: the first register is sent one lower ("2000" becomes 1999), the
// register is clamped to 2000..3999, a quantity to 1..125 and a port to 1..4 (units 17..20). So
// "9" becomes unit 20 and "0" becomes unit 17. CaseName names each instance.
INSTANTIATE_TEST_SUITE_P(
    Settings, TestAreaPollTest,
    ::testing::Values(TestAreaCase{"AsTheFormStarts",
                                   "1",
                                   "2000",
                                   "100",
                                   "1",
                                   "3000",
                                   "100",
                                   {121, 17, 1999, 100, 2500},
                                   {122, 17, 2999, 100, 2500}},
                      TestAreaCase{"AtTheLimits",
                                   "4",
                                   "3999",
                                   "125",
                                   "1",
                                   "2000",
                                   "1",
                                   {121, 20, 3998, 125, 2500},
                                   {122, 17, 1999, 1, 2500}},
                      TestAreaCase{"PastTheLimits",
                                   "9",
                                   "1500",
                                   "0",
                                   "0",
                                   "5000",
                                   "300",
                                   {121, 20, 1999, 1, 2500},
                                   {122, 17, 3998, 125, 2500}},
                      // Text that is not a number falls back to port 1, register 2000 and 100 registers.
                      TestAreaCase{"NotNumbers",
                                   "x",
                                   "",
                                   "lots",
                                   "",
                                   "3 000",
                                   "-",
                                   {121, 17, 1999, 100, 2500},
                                   {122, 17, 1999, 100, 2500}}),
    CaseName);

// ---- results ----

class ResultTest : public PollTest {
protected:
    // This Start hides PollTest::Start and does not override it; the tests below call it through
    // the ResultTest fixture.
    TForm1 &Start() {
        PollTest::Start();
        // Sixty seconds before the fixture's clock, so a result that stamps LastCommsRec moves it
        // visibly to clock.
        earlier = clock.addSecs(-60);
        form->LastCommsRec = earlier;
        return *form;
    }
    QDateTime earlier;
};

TEST_F(ResultTest, AGoodResultWithoutADecoderOnlyLightsTheLampAndStampsTheTime) {
    TForm1 &form = Start();
    // Each iteration resets the lamp and the time and takes a copy of the log, so each handle is
    // judged alone.
    for (short handle : {0, 136, 140, 191, 195, 200}) {
        form.ILLed1->SetValue(false);
        form.LastCommsRec = earlier;
        const QStringList log = form.FaultLog;
        fired.clear();

        form.Mbaxp1->InjectResultOk(handle, {1, 2, 3});

        EXPECT_TRUE(form.ILLed1->Value()) << handle;
        EXPECT_EQ(form.LastCommsRec, clock) << handle;
        EXPECT_EQ(form.FaultLog, log) << handle;
        // A handle without a decoder must not fire any follow-up read.
        EXPECT_TRUE(fired.isEmpty()) << handle;
        EXPECT_EQ(form.Label4->text(), "No Issues");
    }
}

TEST_F(ResultTest, AGoodResultRunsTheDecoderOfItsHandle) {
    TForm1 &form = Start();

    // Unit information asks for the statistics block, sized by the firmware (1.23: 37 registers).
    QVector<quint16> unitInfo(31, 0);
    // Traced: the last two registers, 1 and 23, are the firmware the comment calls 1.23, and the
    // statistics read that follows asks for 37 registers.
    unitInfo[0] = 1, unitInfo[1] = 2, unitInfo[2] = 1, unitInfo[3] = 23;
    form.Mbaxp1->InjectResultOk(2, unitInfo);
    EXPECT_EQ(fired, (QList<Read>{{3, 16, 599, 37, 2500}}));

    // Fifteen registers of spaces with "Hub" at the front; after trimming, the name edit shows
    // just the three letters.
    QVector<quint16> name(15, ' ');
    name[0] = 'H', name[1] = 'u', name[2] = 'b';
    form.Mbaxp1->InjectResultOk(10, name);
    EXPECT_EQ(form.Edit15->text().trimmed(), "Hub");
    EXPECT_TRUE(form.ILLed1->Value());
    EXPECT_EQ(form.LastCommsRec, clock);
}

TEST_F(ResultTest, ADecoderThatFailsLeavesTheLampAndTheTimeAlone) {
    TForm1 &form = Start();
    // A single register is far shorter than the decoder needs. It throws, and the lamp and the
    // time keep their earlier state.
    form.Mbaxp1->InjectResultOk(2, {1}); // far shorter than the unit information block

    EXPECT_FALSE(form.ILLed1->Value());
    EXPECT_EQ(form.LastCommsRec, earlier);
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError : ")) << LastLogText();
}

struct ErrorCase {
    const char *name;
    short handle, code;
    bool logExceptions;
    // A pointer to a TForm1 member, read as form.*status. Cases whose handle has no table-exchange
    // label use nullptr.
    QLabel *TForm1::*status; // the table-exchange label that turns red, if any
};

class ErrorResultTest : public ResultTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorResultTest, AnErrorResultShowsTheCodeAndDarkensTheLamp) {
    const ErrorCase &c = GetParam();
    TForm1 &form = Start();
    form.CheckBox6->setChecked(c.logExceptions);
    // The lamp starts lit, so the test can see that the error turns it off.
    form.ILLed1->SetValue(true);
    const int logLines = form.FaultLog.size();
    const QString text = form.ModbusErrors[c.code];

    form.Mbaxp1->InjectResultError(c.handle, c.code);

    EXPECT_EQ(form.Label4->text(), QString::number(c.code) + " : " + text);
    EXPECT_FALSE(form.ILLed1->Value());
    EXPECT_EQ(form.LastCommsRec, earlier);
    for (QLabel *label : {form.TabExCommessageTxP1, form.TabExCommessageTxP2, form.TabExCommessageTxP3,
                          form.TabExCommessageTxP4, form.TabExCommessageRxP1, form.TabExCommessageRxP2,
                          form.TabExCommessageRxP3, form.TabExCommessageRxP4}) {
        // Only the case's own label turns red with the error text; all seven others must still
        // read "Communications Status".
        if (c.status && label == form.*c.status) {
            EXPECT_EQ(label->text(), "Error: " + text);
            EXPECT_EQ(FontColor(label), Colors::Red);
        } else {
            EXPECT_EQ(label->text(), "Communications Status") << label->objectName();
        }
    }
    // When CheckBox6 is ticked, the error adds exactly one log line naming the handle; when it is
    // not, the log keeps its length.
    if (c.logExceptions) {
        ASSERT_EQ(form.FaultLog.size(), logLines + 1);
        EXPECT_EQ(LastLogText(), "Modbus Ex (H): " + QString::number(c.handle) + " - " + text);
    } else {
        EXPECT_EQ(form.FaultLog.size(), logLines);
    }
}

// Handles 88, 97 and 100 reach a table label. Handles 1, 0 and 101 do not; 101 lies just past the
// last receive table, 100.
INSTANTIATE_TEST_SUITE_P(
    Handles, ErrorResultTest,
    ::testing::Values(ErrorCase{"TransmitTableOfPort2", 88, 2, true, &TForm1::TabExCommessageTxP2},
                      ErrorCase{"TransmitTableNotLogged", 88, 2, false, &TForm1::TabExCommessageTxP2},
                      ErrorCase{"ReceiveTableOfPort1", 97, 12, true, &TForm1::TabExCommessageRxP1},
                      ErrorCase{"ReceiveTableOfPort4", 100, 13, true, &TForm1::TabExCommessageRxP4},
                      ErrorCase{"GeneralSettings", 1, 12, true, nullptr},
                      ErrorCase{"SharedWriteSlot", 0, 20, true, nullptr},
                      ErrorCase{"JustPastTheReceiveTables", 101, 0, true, nullptr}),
    CaseName);

TEST_F(ResultTest, TheErrorLabelKeepsTheLastErrorUntilClicked) {
    TForm1 &form = Start();
    // The good reply on the same handle lights the lamp again but leaves the error text on the
    // label.
    form.Mbaxp1->InjectResultError(5, 12);
    form.Mbaxp1->InjectResultOk(5, {0, 0, 0, 0, 0});

    EXPECT_TRUE(form.ILLed1->Value());
    EXPECT_EQ(form.Label4->text(), "12 : " + form.ModbusErrors[12]);

    // The form only exposes a QLabel, so it is cast to ClickableLabel to emit the click a user
    // would make.
    Q_EMIT static_cast<ClickableLabel *>(form.Label4)->clicked();
    EXPECT_EQ(form.Label4->text(), "No Issues");
}

// An error that comes again on its handle before a good reply is logged once; when its run ends, or a new
// error of the run comes, one line says how many times it came meanwhile. The error label and the lamp
// still follow every result.
TEST_F(ResultTest, AnErrorRepeatingOnItsHandleIsLoggedOnceAndThenWithItsCount) {
    // Error and Good inject a result, Clear presses the form's clear action, and Untick and Tick
    // switch exception logging with CheckBox6.
    enum Kind { Error, Good, Clear, Untick, Tick };
    struct Step {
        Kind kind;
        // Clear, Untick and Tick need no handle or code, so both default to 0.
        short handle = 0, code = 0;
    };
    struct Logged {
        short handle, code;
        int repeats; // 0: the error's own line
    };
    // Each case lists its steps and the Modbus log lines they must leave, in order.
    const struct {
        const char *name;
        QList<Step> steps;
        QList<Logged> logged;
    } cases[] = {
        {"a good reply ends it",
         {{Error, 1, 13}, {Error, 1, 13}, {Error, 1, 13}, {Good, 1}},
         {{1, 13, 0}, {1, 13, 2}}},
        {"one repeat", {{Error, 1, 13}, {Error, 1, 13}, {Good, 1}}, {{1, 13, 0}, {1, 13, 1}}},
        {"no repeat, no count; after a good reply it is logged again",
         {{Error, 1, 13}, {Good, 1}, {Error, 1, 13}},
         {{1, 13, 0}, {1, 13, 0}}},
        {"another error ends it",
         {{Error, 1, 13}, {Error, 1, 13}, {Error, 1, 13}, {Error, 1, 12}, {Error, 1, 12}},
         {{1, 13, 0}, {1, 13, 2}, {1, 12, 0}}},
        {"errors that take turns, as a silent hub's time-outs and drops do, are each logged once",
         {{Error, 1, 12},
          {Error, 1, 13},
          {Error, 1, 12},
          {Error, 1, 13},
          {Error, 1, 12},
          {Error, 1, 13},
          {Good, 1}},
         {{1, 12, 0}, {1, 13, 0}, {1, 12, 2}, {1, 13, 2}}},
        {"a new error of the run writes the counts so far",
         {{Error, 1, 12}, {Error, 1, 13}, {Error, 1, 12}, {Error, 1, 14}, {Error, 1, 12}, {Good, 1}},
         {{1, 12, 0}, {1, 13, 0}, {1, 12, 1}, {1, 14, 0}, {1, 12, 1}}},
        {"each handle on its own",
         {{Error, 1, 13}, {Error, 2, 13}, {Error, 1, 13}, {Error, 2, 13}, {Good, 2}, {Error, 1, 13}},
         {{1, 13, 0}, {2, 13, 0}, {2, 13, 1}}},
        {"unlogged errors are not counted",
         {{Error, 1, 13}, {Untick}, {Error, 1, 13}, {Error, 1, 13}, {Tick}, {Good, 1}},
         {{1, 13, 0}}},
        {"after Clear it is logged afresh",
         {{Error, 1, 13}, {Error, 1, 13}, {Clear}, {Error, 1, 13}, {Error, 1, 13}, {Good, 1}},
         {{1, 13, 0}, {1, 13, 1}}},
    };
    // Traced for the alternating case: codes 12 and 13 are each logged once, and the good reply
    // then writes 12's count of 2 before 13's count of 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 &form = Start();
        for (const Step &step : c.steps) {
            switch (step.kind) {
            case Error:
                form.Mbaxp1->InjectResultError(step.handle, step.code);
                EXPECT_EQ(form.Label4->text(),
                          QString::number(step.code) + " : " + form.ModbusErrors[step.code]);
                EXPECT_FALSE(form.ILLed1->Value());
                break;
            case Good:
                // 108 zeros match the 108 registers the cycle reads on handle 1, so the good reply
                // decodes without error.
                form.Mbaxp1->InjectResultOk(step.handle, QVector<quint16>(108, 0));
                break;
            case Clear:
                form.Clear1Click();
                break;
            case Untick:
            case Tick:
                form.CheckBox6->setChecked(step.kind == Tick);
                break;
            }
        }
        QStringList expected;
        for (const Logged &l : c.logged) {
            const QString line =
                QString("Modbus Ex (H): %1 - %2").arg(l.handle).arg(form.ModbusErrors[l.code]);
            // A count of 1 takes the singular "time"; any larger count takes "times".
            expected << (l.repeats == 0   ? line
                         : l.repeats == 1 ? line + " (repeated 1 time)"
                                          : line + QString(" (repeated %1 times)").arg(l.repeats));
        }
        EXPECT_EQ(LogTexts().filter("Modbus Ex (H): "), expected);
        // Stopping the form and removing Events.txt make each case start from an empty saved log.
        StopForm();
        QFile::remove(DataDir() + "/Events.txt");
    }
}

// Where a request was fired decides how its errors are logged, whatever its handle. The poll's reads, the
// reads that follow their replies and a repeating read come again by themselves: their errors are logged
// once a run. Every other request is the user's, and each of its errors has a line of its own. With no
// link every request is answered "not connected".
TEST_F(ResultTest, EachErrorOfTheUsersRequestsHasItsLineAndThoseTheProgramRepeatsComeOnceARun) {
    // own marks requests the program fires by itself; their errors are expected once per handle
    // however often they fire.
    struct Firing {
        std::function<void(TForm1 &)> fire;
        bool own; // fired by the program by itself
    };
    const Firing tick{[](TForm1 &f) { f.Timer3Timer(); }, true};
    const Firing resetAll{[](TForm1 &f) { f.Button8->click(); }, false};
    const Firing sendTime{[](TForm1 &f) { f.Btn_UpdateTime->click(); }, false};
    // A yes answer is queued first, so the factory reset's confirmation goes ahead.
    const Firing factoryReset{[this](TForm1 &f) {
                                  dialogs.yesNoAnswers = {true};
                                  f.Button24->click();
                              },
                              false};
    const Firing readBroadcastTables{[](TForm1 &f) { f.Button23->click(); }, false};
    // Away from the status page and back: its unit name is read, and the port settings with every page. A
    // page brought up refreshes itself, as the poll does.
    const Firing showStatusPage{[](TForm1 &f) {
                                    f.PageControl1->setCurrentWidget(f.TabSheet1);
                                    f.PageControl1->setCurrentWidget(f.TabSheet8);
                                },
                                true};
    // A unit-information reply brings the statistics read after it.
    const Firing unitInfoReply{[](TForm1 &f) { f.Mbaxp1->InjectResultOk(2, QVector<quint16>(31, 0)); }, true};
    // "Read Time Constantly" fires the hub-time read at once and then every second by itself.
    const Firing readTimeConstantly{[](TForm1 &f) {
                                        // Counts only this firing's requests. Three of them show
                                        // the read fired at once and then repeated by itself.
                                        int fired = 0;
                                        const QMetaObject::Connection counting =
                                            QObject::connect(f.Mbaxp1, &TMbaxp::Fired, f.Mbaxp1,
                                                             [&fired](const MbaxpRequest &) { ++fired; });
                                        f.CheckBox2->setChecked(true);
                                        EXPECT_TRUE(WaitFor([&] { return fired >= 3; }, 10000));
                                        f.CheckBox2->setChecked(false);
                                        // Disconnecting is needed before leaving: the lambda holds
                                        // a reference to the local count, which would dangle after
                                        // this scope.
                                        QObject::disconnect(counting);
                                    },
                                    true};
    const struct {
        const char *name;
        QList<Firing> firings;
    } cases[] = {
        {"the poll, tick after tick", {tick, tick, tick}},
        {"\"Reset All\", pressed twice", {resetAll, resetAll}},
        {"the date and time, sent twice", {sendTime, sendTime}},
        {"the factory reset, twice", {factoryReset, factoryReset}},
        {"the broadcast tables, read twice", {readBroadcastTables, readBroadcastTables}},
        {"the status page's reads between the poll's", {tick, showStatusPage, tick, showStatusPage, tick}},
        {"the statistics read after each unit-information reply", {unitInfoReply, unitInfoReply}},
        {"the hub time, read constantly", {readTimeConstantly}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 &form = Start();
        // own and users count firings per handle; firingOwn, set before each firing, decides which
        // map the handler below adds to.
        QMap<short, int> own, users; // firings by handle
        bool firingOwn = false;
        QObject::connect(form.Mbaxp1, &TMbaxp::Fired, form.Mbaxp1,
                         [&](const MbaxpRequest &r) { ++(firingOwn ? own : users)[r.handle]; });
        for (const Firing &f : c.firings) {
            firingOwn = f.own;
            f.fire(form);
        }
        // Lets any queued events run before the log is checked.
        QCoreApplication::processEvents();

        const QList<short> handles =
            (QSet<short>(own.keyBegin(), own.keyEnd()) + QSet<short>(users.keyBegin(), users.keyEnd()))
                .values();
        // A case that fired nothing would pass the loop vacuously, so an empty set fails here.
        ASSERT_FALSE(handles.isEmpty());
        for (short handle : handles) {
            const QStringList lines =
                LogTexts().filter(QRegularExpression(QString("^Modbus Ex \\(H\\): %1 - ").arg(handle)));
            // Worked: "Reset All" pressed twice expects two lines on each of its handles, and
            // three ticks expect one line on each of theirs.
            EXPECT_EQ(lines.size(), users.value(handle) + (own.value(handle) > 0 ? 1 : 0))
                << "handle " << handle << ":\n"
                << lines.join("\n").toStdString();
        }
        StopForm();
        QFile::remove(DataDir() + "/Events.txt");
    }
}

// An error still repeating as the program ends has its count in the saved log, before the last line.
TEST_F(ResultTest, ARepetitionStillRunningAtShutdownIsLoggedWithItsCount) {
    TForm1 &form = Start();
    // Four identical errors on handle 27: the first is logged at once, and the three repeats are
    // still waiting for their count.
    for (int i = 0; i < 4; ++i)
        form.Mbaxp1->InjectResultError(27, 12);
    const QString line = "Modbus Ex (H): 27 - " + form.ModbusErrors[12];
    StopForm();

    const QStringList saved =
        QString::fromUtf8(ReadAll(DataDir() + "/Events.txt")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(saved.size(), 3);
    // The error's line, then its repeat count, then the shutdown line, as the last three entries.
    EXPECT_EQ(LogText(saved[saved.size() - 3]), line);
    EXPECT_EQ(LogText(saved[saved.size() - 2]), line + " (repeated 3 times)");
    EXPECT_EQ(LogText(saved.last()), "Program Shutdown");
}
