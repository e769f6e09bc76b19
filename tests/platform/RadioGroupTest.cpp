#include "RadioGroup.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QStringList kModes{"Queue", "Overwrite", "Drop"};

TEST(RadioGroup, StartsWithNothingSelected) {
    TRadioGroup group("Transmit Mode", kModes);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.Count(), 3);
    EXPECT_EQ(group.Items(), kModes);
    EXPECT_EQ(group.title(), "Transmit Mode");
    EXPECT_EQ(group.Button(1)->text(), "Overwrite");
    EXPECT_EQ(group.Button(3), nullptr);
    EXPECT_EQ(group.Button(-1), nullptr);
}

TEST(RadioGroup, ClickOnlyWhenAnotherItemBecomesSelected) {
    struct Step {
        int requested;
        int selected;
        int clicks; // total so far
    };
    const Step steps[] = {
        {0, 0, 1},   {0, 0, 1},   // the same item again: nothing
        {2, 2, 2},   {7, 2, 2},   // past the last: the last, already selected
        {1, 1, 3},   {99, 2, 4},  // past the last from elsewhere: a change
        {-1, -1, 4}, {-5, -1, 4}, // clearing raises nothing
        {2, 2, 5},
    };
    TRadioGroup group("Receive Mode", kModes);
    QSignalSpy clicks(&group, &TRadioGroup::Click);
    for (const Step &step : steps) {
        group.SetItemIndex(step.requested);
        EXPECT_EQ(group.ItemIndex(), step.selected) << step.requested;
        EXPECT_EQ(clicks.count(), step.clicks) << step.requested;
        for (int i = 0; i < group.Count(); ++i)
            EXPECT_EQ(group.Button(i)->isChecked(), i == step.selected) << step.requested << " button " << i;
    }
}

TEST(RadioGroup, UserClickRaisesClickOnceAndUpdatesTheIndex) {
    TRadioGroup group("Channel", kModes);
    group.show();
    QSignalSpy clicks(&group, &TRadioGroup::Click);
    int indexSeenInHandler = -2;
    QObject::connect(&group, &TRadioGroup::Click, [&] { indexSeenInHandler = group.ItemIndex(); });

    QTest::mouseClick(group.Button(1), Qt::LeftButton);
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(indexSeenInHandler, 1);
    EXPECT_EQ(clicks.count(), 1);

    QTest::mouseClick(group.Button(1), Qt::LeftButton); // already selected
    EXPECT_EQ(clicks.count(), 1);

    group.SetItemIndex(-1);
    QTest::mouseClick(group.Button(1), Qt::LeftButton); // selected again after clearing: a change
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(group.Button(1)->isChecked());
}

TEST(RadioGroup, EmptyGroupIgnoresEveryPosition) {
    TRadioGroup group("Empty", {});
    QSignalSpy clicks(&group, &TRadioGroup::Click);
    group.SetItemIndex(0);
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(clicks.count(), 0);
}

TEST(RadioGroup, ColumnsAreFilledTopToBottom) {
    TRadioGroup group("Interface", {"a", "b", "c", "d", "e"}, nullptr, 2);
    group.resize(300, 200);
    group.show();
    // Three rows: a b c in the first column, d e in the second.
    EXPECT_EQ(group.Button(0)->x(), group.Button(2)->x());
    EXPECT_LT(group.Button(0)->x(), group.Button(3)->x());
    EXPECT_EQ(group.Button(0)->y(), group.Button(3)->y());
    EXPECT_LT(group.Button(1)->y(), group.Button(2)->y());
}

} // namespace
