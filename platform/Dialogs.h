#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QPrinter;
class QWidget;

enum class MsgIcon { Error, Warning, Information, Question };

// Every modal dialog and the system beep go through one service, so that tests can script the answers
// and no test ever blocks on a dialog. The program uses Dialogs(); the real service shows Qt dialogs,
// whose messages and prompts show their text as it stands, never as rich text.
class DialogService {
public:
    virtual ~DialogService() = default;

    virtual void ShowMessage(QWidget *parent, const QString &title, const QString &text, MsgIcon icon) = 0;
    // The one yes/no question; true for "Yes".
    virtual bool AskYesNo(QWidget *parent, const QString &title, const QString &text) = 0;
    // An input box; false when cancelled, else value holds the text entered.
    virtual bool InputQuery(QWidget *parent, const QString &title, const QString &prompt, QString &value) = 0;
    // File dialogs return the chosen path, or an empty text when cancelled. A name typed without an
    // extension gets the default one. The open dialog takes a typed name whether or not the file exists.
    virtual QString GetOpenFileName(QWidget *parent, const QString &title, const QString &initialPath,
                                    const QString &filter, const QString &defaultSuffix) = 0;
    virtual QString GetSaveFileName(QWidget *parent, const QString &title, const QString &initialPath,
                                    const QString &filter, const QString &defaultSuffix) = 0;
    // The printer dialog; true when the user chose to print (the printer is set up for it).
    virtual bool ExecPrintDialog(QWidget *parent, QPrinter *printer) = 0;
    virtual void Beep() = 0;
    // Shows a dialog of the program modally and returns its result (QDialog::Accepted or Rejected).
    virtual int ExecModal(QDialog *dialog) = 0;
};

// Filters may be given the Windows way, "Text|*.txt|All files|*.*"; this turns them into Qt's
// "Text (*.txt);;All files (*)". A filter without "|" is taken as Qt's already.
QString QtFileFilter(const QString &filter);

DialogService &Dialogs();
// Installs a service (tests); nullptr puts the real one back. The caller keeps ownership.
void SetDialogService(DialogService *service);

// A service for tests: answers from queues filled beforehand, records every call, never blocks.
// An empty queue gives the "cancel" answer (false / empty text / no print).
class ScriptedDialogs : public DialogService {
public:
    struct Call {
        QString kind; // "message", "yesno", "input", "open", "save", "print", "beep"
        QString title;
        QString text;
        MsgIcon icon = MsgIcon::Information;
    };

    QList<bool> yesNoAnswers;
    QStringList inputAnswers; // an entry that is a null QString means "cancel"
    QStringList openFileAnswers;
    QStringList saveFileAnswers;
    // Each entry is a PDF path to print into; an empty entry means "cancel".
    QStringList printToPdfAnswers;
    // Each modal dialog is handed to the next of these, which may work its controls and returns the
    // result; with none left the dialog is rejected at once.
    QList<std::function<int(QDialog *)>> modalScripts;
    QList<Call> calls;

    int Count(const QString &kind) const;

    void ShowMessage(QWidget *parent, const QString &title, const QString &text, MsgIcon icon) override;
    bool AskYesNo(QWidget *parent, const QString &title, const QString &text) override;
    bool InputQuery(QWidget *parent, const QString &title, const QString &prompt, QString &value) override;
    QString GetOpenFileName(QWidget *parent, const QString &title, const QString &initialPath,
                            const QString &filter, const QString &defaultSuffix) override;
    QString GetSaveFileName(QWidget *parent, const QString &title, const QString &initialPath,
                            const QString &filter, const QString &defaultSuffix) override;
    bool ExecPrintDialog(QWidget *parent, QPrinter *printer) override;
    void Beep() override;
    int ExecModal(QDialog *dialog) override;
};

// Installs a ScriptedDialogs for the lifetime of a scope.
class ScopedScriptedDialogs : public ScriptedDialogs {
public:
    ScopedScriptedDialogs() { SetDialogService(this); }
    ~ScopedScriptedDialogs() override { SetDialogService(nullptr); }
};
