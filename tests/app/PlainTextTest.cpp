// Text the program did not make (a line of a file, a file's name, a device's own name) shows as it
// stands: never taken for rich text, never loading the image a tag in it names.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "WriteData.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>

namespace {
// What a label shows, as a screen reader speaks it: markup counts as such only when the label takes its
// text for rich text.
QString Shown(QLabel *label) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
    return face ? face->text(QAccessible::Name) : QString();
}

void Write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write(bytes);
}
} // namespace

class PlainTextTest : public FormFixture {
protected:
    // Markup of both kinds: a tag that changes the look, and one that would load a file of this machine.
    QStringList Hostile() const {
        const QString image = temp.path() + "/seen.png";
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(image);
        return {"<b>x</b>", "<img src=\"" + image + "\">"};
    }
};

TEST_F(PlainTextTest, EveryLabelOfTheWindowAndTheWriteDialogShowsItsTextAsItStands) {
    TForm1 &form = StartForm();
    new TDataWrite(&form);
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    ASSERT_GT(labels.size(), 100);
    for (QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << "\"" << label->objectName() << "\" of \"" << label->parent()->objectName() << "\": \""
            << label->text() << "\"";
}

// Each kind of place outside text reaches a label by, through the program's own path.
TEST_F(PlainTextTest, OutsideTextReachesItsLabelsAsItStands) {
    for (const QString &markup : Hostile()) {
        SCOPED_TRACE(markup.toStdString());

        // A line of "ModbusErrors.txt", on the error label and a table-exchange status.
        WriteBaseFile("ModbusErrors.txt", ("No error\r\n" + markup + "\r\n").toUtf8());
        TForm1 &form = StartForm();
        form.Mbaxp1->InjectResultError(88, 1);
        for (QLabel *label : {form.Label4, form.TabExCommessageTxP2}) {
            EXPECT_TRUE(label->text().endsWith(markup)) << label->text();
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(Shown(label), label->text());
        }

        // A settings file's line and its name, quoted by the load's error on the exception label.
        const QString badLine = temp.path() + "/bad line.txt";
        Write(badLine, ("Vorelix from Dravelle\r\n1\r\n2\r\n" + markup + "\r\n").toUtf8());
        const QString badName = temp.path() + "/<i>short.txt";
        Write(badName, "Vorelix from Dravelle\r\n");
        for (const QString &path : {badLine, badName}) {
            dialogs.openFileAnswers = {path};
            form.Button39->click();
            const QString quoted = path == badLine ? markup : QString("<i>short.txt");
            EXPECT_TRUE(form.Label149->text().contains(quoted)) << form.Label149->text();
            EXPECT_EQ(form.Label149->textFormat(), Qt::PlainText);
            EXPECT_EQ(Shown(form.Label149), form.Label149->text());
        }
        StopForm();
    }
}

// A USB adapter names itself; the tip of its entry in the port list shows that name as it stands.
TEST_F(PlainTextTest, ADevicesOwnNameShowsAsItStandsInItsTip) {
    const QString sys = temp.path() + "/sys", dev = temp.path() + "/dev";
    const QString adapter = sys + "/devices/pci0000:00/usb1/1-2";
    for (const QString &markup : Hostile()) {
        SCOPED_TRACE(markup.toStdString());
        QDir(sys).removeRecursively();
        QDir().mkpath(adapter + "/1-2:1.0/ttyUSB0");
        Write(adapter + "/product", (markup + "\n").toUtf8());
        QDir().mkpath(sys + "/class/tty/ttyUSB0");
        ASSERT_TRUE(QFile::link(adapter + "/1-2:1.0/ttyUSB0", sys + "/class/tty/ttyUSB0/device"));
        Write(dev + "/ttyUSB0", "");

        TForm1 &form = StartForm();
        form.Label59Click();
        ASSERT_EQ(form.ListBox1->count(), 1);
        const QString name = dev + "/ttyUSB0 (usb: " + markup + ")";
        QToolTip::showText(QPoint(10, 10), form.ListBox1->item(0)->toolTip(), form.ListBox1);
        QLabel *tip = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "qtooltip_label" && widget->isVisible())
                tip = qobject_cast<QLabel *>(widget);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(Shown(tip), name);
        QToolTip::hideText();
        StopForm();
    }
}
