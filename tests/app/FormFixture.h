#pragma once

#include "Dialogs.h"
#include "MainFormCode.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A main window in a temporary world: its own executable folder (with "ModbusErrors.txt") and data
// folder, scripted dialogs, an empty serial-device tree, a clock the test steps, and timers stopped so
// the test drives every tick itself.
class FormFixture : public ::testing::Test {
protected:
    FormFixture();
    ~FormFixture() override;

    QString BaseDir() const { return folders + QStringLiteral("/bin/"); }
    QString DataDir() const { return folders + QStringLiteral("/data/VorelixProjects"); }
    // Puts the executable's folder (with "ModbusErrors.txt") and the data folder under `folder` instead.
    void PlaceFoldersUnder(const QString &folder);
    TForm1::Environment Env() const { return {BaseDir(), DataDir()}; }

    // Writes a file into the data folder (or the executable folder) before the form starts.
    void WriteDataFile(const QString &name, const QByteArray &content) const;
    void WriteBaseFile(const QString &name, const QByteArray &content) const;
    void RemoveModbusErrors() const;

    // Creates the window (start-up runs), stops its timers and points its clock at `clock`.
    TForm1 &StartForm();
    // Which of the window's timers were running when start-up ended, by name.
    QMap<QString, bool> timersRunningAtStart;
    // Destroys the window (shutdown runs).
    void StopForm();

    // The last line of the event log, without its time stamp.
    QString LastLogText() const;
    QStringList LogTexts() const;

    QTemporaryDir temp;
    QString folders = temp.path(); // holds the executable's folder and the data folder
    ScopedScriptedDialogs dialogs;
    QDateTime clock = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0));
    std::unique_ptr<TForm1> form;
};

// The lines of section "TForm1" that point "TCP/IP Unit 1" at 127.0.0.1:port and choose it.
QByteArray LoopbackUnitSettings(quint16 port);

// Text of a log line after its " : " separator.
QString LogText(const QString &line);
