#pragma once

#include "Dialogs.h"
#include "MainFormCode.h"
#include "SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

// A main window in a temporary world for the targets that feed it: its own executable and data folders,
// scripted dialogs, an empty device tree (start-up opens no real serial port) and its timers stopped.
struct FuzzWindow {
    QTemporaryDir dir;
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;

    FuzzWindow() {
        const QString base = dir.filePath(QStringLiteral("bin/"));
        const QString data = dir.filePath(QStringLiteral("data/VorelixProjects"));
        QDir().mkpath(base);
        QDir().mkpath(data);
        QDir().mkpath(dir.filePath(QStringLiteral("sys/class/tty")));
        QDir().mkpath(dir.filePath(QStringLiteral("dev")));
        SerialPortList::SetRoots(dir.filePath(QStringLiteral("sys")), dir.filePath(QStringLiteral("dev")));
        QFile::copy(QStringLiteral(VORELIX_SOURCE_DIR "/app/ModbusErrors.txt"),
                    base + QStringLiteral("ModbusErrors.txt"));
        form = std::make_unique<TForm1>(TForm1::Environment{base, data});
        for (QTimer *timer : form->findChildren<QTimer *>())
            timer->stop();
    }
};
