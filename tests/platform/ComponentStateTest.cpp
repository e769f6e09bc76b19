/*
 * Tests how TComponentState ties registered controls to keys of the form "<objectName>.Text" or
 * "<objectName>.Checked" in the [TForm1] section of an ini file kept by a TIniFileStore. The
 * fixture builds a form of two line edits, three radio buttons and a check box, and registers all
 * but RadioButton2. It points the store at Settings.ini in a temporary folder. Each test writes
 * that file by hand or reads it back after RestoreState or SaveState, closing the store before the
 * bytes are checked.
 */
#include "ComponentState.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A few controls of the connection page, named as the main window names them.
class ComponentStateTest : public ::testing::Test {
protected:
    // RadioButton2 starts checked, so RadioButton1 and RadioButton3 start unchecked in the same
    // exclusive group, and the order of the Add calls below fixes the order of Keys().
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.SetIniFileName(path());
        edit1 = add<QLineEdit>("Edit1");
        edit1->setText("192");
        edit6 = add<QLineEdit>("Edit6");
        edit6->setText("3");
        radio1 = add<QRadioButton>("RadioButton1");
        radio2 = add<QRadioButton>("RadioButton2"); // the third choice, never stored
        radio3 = add<QRadioButton>("RadioButton3");
        radio2->setChecked(true);
        check6 = add<QCheckBox>("CheckBox6");
        check6->setChecked(true);

        state.AddText(edit1);
        state.AddText(edit6);
        state.AddChecked(radio1);
        state.AddChecked(radio3);
        state.AddChecked(check6);
    }

    // Each control is a child of `form`, which deletes it. Its object name is the part of the key
    // before the dot.
    template <typename T> T *add(const char *name) {
        auto *control = new T(&form);
        control->setObjectName(QString::fromLatin1(name));
        return control;
    }

    // WriteOnly truncates the file, and QFile's destructor closes it, so the bytes are on disk
    // when this returns. An ASSERT here ends only this helper, not the test.
    void writeSettings(const QByteArray &bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString path() const { return dir.filePath(QStringLiteral("Settings.ini")); }

    QTemporaryDir dir;
    TIniFileStore store;
    // `store` is declared first, so it is built before the state that holds it and destroyed after
    // it.
    TComponentState state{store};
    QWidget form;
    QLineEdit *edit1 = nullptr;
    QLineEdit *edit6 = nullptr;
    QRadioButton *radio1 = nullptr;
    QRadioButton *radio2 = nullptr;
    QRadioButton *radio3 = nullptr;
    QCheckBox *check6 = nullptr;
};

TEST_F(ComponentStateTest, KeysFollowTheOrderOfAdding) {
    EXPECT_EQ(state.Keys(), (QStringList{"Edit1.Text", "Edit6.Text", "RadioButton1.Checked",
                                         "RadioButton3.Checked", "CheckBox6.Checked"}));
}

// The stored "  10  " comes back trimmed as "10". Each restored control emits its own change
// signal once, as it would if the user had changed it.
TEST_F(ComponentStateTest, RestoreActsLikeTheUsersChange) {
    writeSettings("[TForm1]\r\n"
                  "Edit1.Text=  10  \r\n"
                  "RadioButton1.Checked=FALSE\r\n"
                  "RadioButton3.Checked=true\r\n"
                  "CheckBox6.Checked=False\r\n");
    QSignalSpy edit1Changed(edit1, &QLineEdit::textChanged);
    QSignalSpy edit6Changed(edit6, &QLineEdit::textChanged);
    QSignalSpy radio3Toggled(radio3, &QRadioButton::toggled);
    QSignalSpy check6Toggled(check6, &QCheckBox::toggled);

    state.RestoreState();

    EXPECT_EQ(edit1->text(), "10");
    EXPECT_EQ(edit1Changed.count(), 1);
    EXPECT_EQ(edit6->text(), "3"); // no key: the form's value stays
    EXPECT_EQ(edit6Changed.count(), 0);
    EXPECT_FALSE(radio1->isChecked());
    EXPECT_TRUE(radio3->isChecked());
    // RadioButton2 is unchecked only because checking RadioButton3 in the same exclusive group
    // unchecks it, not because of any key.
    EXPECT_FALSE(radio2->isChecked());
    EXPECT_EQ(radio3Toggled.count(), 1);
    EXPECT_FALSE(check6->isChecked());
    EXPECT_EQ(check6Toggled.count(), 1);
}

TEST_F(ComponentStateTest, OnlyTrueOrFalseChangeACheckState) {
    struct Case {
        const char *stored;
        bool before;
        bool after;
    };
    // Only "true" or "false", in any letter case, change the state. "yes", "1", an empty value or
    // "Truee" each leave the button as it was before.
    const Case cases[] = {{"True", false, true},  {"TRUE", false, true},  {"tRuE", false, true},
                          {"False", true, false}, {"false", true, false}, {"yes", false, false},
                          {"yes", true, true},    {"1", false, false},    {"", true, true},
                          {"Truee", false, false}};
    for (const Case &c : cases) {
        for (QAbstractButton *button :
             {static_cast<QAbstractButton *>(check6), static_cast<QAbstractButton *>(radio1)}) {
            // The store lets go of the file before the file is rewritten for the next case, as the
            // store is closed between each use and each write by hand.
            store.Close();
            const QByteArray key = button->objectName().toLatin1() + ".Checked=";
            writeSettings("[TForm1]\r\n" + key + c.stored + "\r\n");
            // Checking RadioButton2 first is needed because setChecked(false) on the checked
            // button of an exclusive group does nothing. Without it, a "before" of false could not
            // hold for RadioButton1.
            radio2->setChecked(true);
            button->setChecked(c.before);
            state.RestoreState();
            EXPECT_EQ(button->isChecked(), c.after) << button->objectName().toStdString() << " " << c.stored;
        }
    }
}

// Qt alone will not uncheck the checked button of an exclusive group. After the restore, all three
// radio buttons are off.
TEST_F(ComponentStateTest, FalseUnchecksTheCheckedRadioButton) {
    radio1->setChecked(true);
    writeSettings("[TForm1]\r\nRadioButton1.Checked=False\r\n");
    state.RestoreState();
    EXPECT_FALSE(radio1->isChecked());
    EXPECT_FALSE(radio2->isChecked());
    EXPECT_FALSE(radio3->isChecked());
    // Still exclusive afterwards: checking one unchecks the others again.
    radio1->setChecked(true);
    radio3->setChecked(true);
    EXPECT_FALSE(radio1->isChecked());
}

// RestoreState runs first, even with no file, because SaveState writes nothing until a restore has
// run. The saved text is trimmed ("  172 " becomes "172"), checks are written as True or False,
// lines end in CRLF, and RadioButton2 has no key.
TEST_F(ComponentStateTest, SaveWritesEveryKeyAndRestoreBringsItBack) {
    state.RestoreState(); // no file yet: nothing to restore
    edit1->setText("  172 ");
    edit6->setText("");
    radio3->setChecked(true);
    check6->setChecked(false);
    state.SaveState();
    store.Close();
    EXPECT_EQ(ReadAll(path()), QByteArray("[TForm1]\r\n"
                                          "Edit1.Text=172\r\n"
                                          "Edit6.Text=\r\n"
                                          "RadioButton1.Checked=False\r\n"
                                          "RadioButton3.Checked=True\r\n"
                                          "CheckBox6.Checked=False\r\n"));

    edit1->setText("1");
    edit6->setText("9");
    // Checking RadioButton2 unchecks RadioButton3, so the restore below must check it again.
    radio2->setChecked(true);
    check6->setChecked(true);
    state.RestoreState();
    EXPECT_EQ(edit1->text(), "172");
    EXPECT_EQ(edit6->text(), "");
    EXPECT_TRUE(radio3->isChecked());
    EXPECT_FALSE(check6->isChecked());
}

// Until the values were restored the controls hold the form's own values; saving them then would put
// those over the stored ones.
TEST_F(ComponentStateTest, NothingIsSavedBeforeTheValuesWereRestored) {
    // Before any restore, SaveState leaves the file byte for byte as it was. After a restore, the
    // save keeps the restored Edit1 and RadioButton3 values and adds the changed Edit6.
    const QByteArray stored = "[TForm1]\r\nEdit1.Text=10\r\nRadioButton3.Checked=True\r\n";
    writeSettings(stored);
    state.SaveState();
    store.Close();
    EXPECT_EQ(ReadAll(path()), stored);

    state.RestoreState();
    edit6->setText("7");
    state.SaveState();
    store.Close();
    const TIniFile saved(path());
    EXPECT_EQ(saved.ReadString("TForm1", "Edit1.Text", ""), "10");
    EXPECT_EQ(saved.ReadString("TForm1", "RadioButton3.Checked", ""), "True");
    EXPECT_EQ(saved.ReadString("TForm1", "Edit6.Text", ""), "7");
}

// The deleted Edit1 is skipped by both restore and save. Its stored line "Edit1.Text=1" survives
// the save unchanged.
TEST_F(ComponentStateTest, DestroyedControlIsSkipped) {
    writeSettings("[TForm1]\r\nEdit1.Text=1\r\nEdit6.Text=6\r\n");
    delete edit1;
    state.RestoreState();
    EXPECT_EQ(edit6->text(), "6");
    state.SaveState();
    store.Close();
    EXPECT_TRUE(ReadAll(path()).contains("Edit1.Text=1\r\n"));
}

} // namespace
