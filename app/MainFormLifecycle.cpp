// Start-up, activation, close and shutdown of the main window.
#include "MainFormCode.h"

#include "ClickableLabel.h"
#include "ComponentState.h"
#include "Dialogs.h"
#include "Excerpt.h"
#include "FileWriter.h"
#include "ILLed.h"
#include "IniFile.h"
#include "Mbaxp.h"
#include "MbaxpErrorText.h"
#include "SysUtils.h"
#include "TextFile.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>

TForm1 *Form1 = nullptr;

namespace {
const QString SettingsFileName = QStringLiteral("Settings.ini");
const QString EventsFileName = QStringLiteral("Events.txt");
const QString ModbusErrorsFileName = QStringLiteral("ModbusErrors.txt");
constexpr int StatisticsBufferLines = 350;
constexpr int ModbusErrorPlaceholders = 21;

QString withTrailingSeparator(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

TForm1::Environment TForm1::DefaultEnvironment() {
    Environment environment;
    environment.baseDirectory = withTrailingSeparator(QCoreApplication::applicationDirPath());
    environment.dataFolder = TUtilities().CommonAppDataPath() + QStringLiteral("/VorelixProjects");
    return environment;
}

QString TForm1::EventsFilePath() const {
    return env.dataFolder + QLatin1Char('/') + EventsFileName;
}

QString TForm1::SettingsFilePath() const {
    return env.dataFolder + QLatin1Char('/') + SettingsFileName;
}

TForm1::TForm1(const Environment &environment, QWidget *parent)
    : QMainWindow(parent), env(environment), OvcIniFileStore1(std::make_unique<TIniFileStore>()) {
    Form1 = this;
    LastCommsRec = LocalDateTime(QDate(1899, 12, 30), QTime(0, 0));
    buildForm();
    OvcComponentState1 = std::make_unique<TComponentState>(*OvcIniFileStore1, QStringLiteral("TForm1"));
    for (QLineEdit *edit : {Edit1, Edit2, Edit3, Edit4, Edit16, Edit7, Edit8, Edit9, Edit10, Edit25, Edit5})
        OvcComponentState1->AddText(edit);
    OvcComponentState1->AddChecked(RadioButton1);
    OvcComponentState1->AddChecked(RadioButton3);
    for (QLineEdit *edit :
         {Edit27, Edit28, Edit29, Edit30, Edit31, Edit33, Edit35, Edit36, Edit32, Edit34, Edit6})
        OvcComponentState1->AddText(edit);
    OvcComponentState1->AddChecked(CheckBox6);
    connectHandlers();
    startUp();
}

TForm1::~TForm1() {
    shutDown();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Guarded(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &e) {
        ApplicationEvents1Exception(this, e);
    }
}

void TForm1::connectHandlers() {
    connect(Timer3, &QTimer::timeout, this, [this] { Guarded(&TForm1::Timer3Timer); });
    connect(Timer2, &QTimer::timeout, this, [this] { Guarded(&TForm1::Timer2Timer); });
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded(&TForm1::Timer1Timer); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button1Click); });
    connect(Mbaxp1, &TMbaxp::Fired, this, [this](const MbaxpRequest &request) {
        if (!firingOnItsOwn && !request.repeating)
            ++userRequestsOut[request.handle];
    });
    connect(Mbaxp1, &TMbaxp::ResultOk, this, [this](short h) { Guarded(&TForm1::Mbaxp1ResultOk, h); });
    connect(Mbaxp1, &TMbaxp::ResultError, this,
            [this](short h, short error) { Guarded(&TForm1::Mbaxp1ResultError, h, error); });
    connect(static_cast<ClickableLabel *>(Label4), &ClickableLabel::clicked, this,
            [this] { Guarded(&TForm1::Label4Click); });

    connect(Button2, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button2Click); });
    for (QRadioButton *choice : {RadioButton1, RadioButton2, RadioButton3})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Guarded(&TForm1::RadioButton1Click);
        });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Guarded(&TForm1::ListBox1DblClick); });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { Guarded(&TForm1::ListBox1DblClick); });
    connect(CheckBox5, &QCheckBox::toggled, this, [this] { Guarded(&TForm1::CheckBox5Click); });
    connect(static_cast<ClickableLabel *>(Label59), &ClickableLabel::clicked, this,
            [this] { Guarded(&TForm1::Label59Click); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { Guarded(&TForm1::CheckBox2Click); });

    connect(Clear1, &QAction::triggered, this, [this] { Guarded(&TForm1::Clear1Click); });
    connect(Save1, &QAction::triggered, this, [this] { Guarded(&TForm1::Save1Click); });
    connect(Print1, &QAction::triggered, this, [this] { Guarded(&TForm1::Print1Click); });
    connect(Copy1, &QAction::triggered, this, [this] { Guarded(&TForm1::Copy1Click); });
}

void TForm1::startUp() {
    // Saves that an earlier run could not finish (it was killed while it shut down) left their temporary
    // files beside the files they were to replace. One made since this start may be another run's.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    for (const QString &path : {SettingsFilePath(), EventsFilePath(), SpreadsheetTemplatePath()})
        RemoveLeftoverTemporaryFiles(path, started);

    BaseDirectory = withTrailingSeparator(env.baseDirectory);
    Useful = std::make_unique<TUtilities>();
    ProgramShutDown = false;
    // The lock holds from the first moment, over every control it governs; the bypass opens it below.
    ApplyConfigPermission();

    settingsBlock();

    // Each later step reports its own failure and the next one still runs, so that a bad connection
    // setting never leaves the window without its lists, captions or first pages.
    Guarded(&TForm1::loadModbusErrors);
    Guarded(&TForm1::Button2Click);
    LoadedData.clear();
    UserRequestedStats.clear();
    for (int i = 0; i < StatisticsBufferLines; ++i)
        UserRequestedStats.append(QString::number(i));
    Label60->setText(QStringLiteral("Version: ") + FileVersionString(QStringLiteral("%d.%d.%d.%d")));
    Guarded(&TForm1::fillGridCaptions);

    // These selections are the program's: no reads follow from them.
    const ProgramPageChange own(*this);
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet3), false);
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
}

void TForm1::settingsBlock() {
    const QString settingsPath = SettingsFilePath();
    try {
        if (!QDir().mkpath(env.dataFolder))
            throw EFCreateError(QStringLiteral("Cannot create folder \"%1\"").arg(env.dataFolder));
        if (!QFileInfo::exists(settingsPath)) {
            TIniFile ini(settingsPath);
            ini.WriteString(QStringLiteral("Vorelix"), QStringLiteral("Application"),
                            QStringLiteral("AutoCreated"));
            ini.UpdateFile();
        }
    } catch (const std::exception &e) {
        // The settings store keeps its values in memory for this run and writes no file anywhere else.
        Dialogs().Beep();
        ApplicationEvents1Exception(this, e);
        return;
    }

    try {
        // A log that cannot be read is passed over without a sound, and this start is not logged either:
        // the log starts empty.
        if (loadEventLog()) {
            LogEvent(QStringLiteral("Program Started"));
            logEventsFileSetAside();
        }

        if (QFileInfo::exists(settingsPath))
            OvcIniFileStore1->SetIniFileName(settingsPath);
        Label85->setText(QStringLiteral("Using Settings in: ") + OvcIniFileStore1->IniFileName());
        LogEvent(QStringLiteral("Running From: ") + BaseDirectory);
        LogEvent(Label85->text());
        if (!OvcIniFileStore1->Open())
            throw EFOpenError(OvcIniFileStore1->LoadError());
        OvcComponentState1->RestoreState();

        ConfigByPass =
            OvcIniFileStore1->ReadString(QStringLiteral("Dravelle"), QStringLiteral("config"), QString())
                .startsWith(QLatin1Char('1'));
        QWidget *portPages[] = {nullptr, Port1, Port2, Port3, Port4};
        for (int port = 1; port <= Hub::PortCount; ++port) {
            const QString key = QStringLiteral("Port %1").arg(port);
            PortTabDesc[port] = OvcIniFileStore1->ReadString(QStringLiteral("Port Descriptions"), key, key);
            PageControl1->setTabText(PageControl1->indexOf(portPages[port]), PortTabDesc[port]);
        }
        if (ConfigByPass) {
            LogEvent(QStringLiteral("Security check AUTO, write functions enabled"));
            ApplyConfigPermission();
            AllowConfig->setVisible(false);
        }
    } catch (const std::exception &e) {
        // Reported like a settings file that cannot be created: a file that cannot be read (a folder
        // of that name, no permission) would otherwise go unnoticed until shutdown fails to save it.
        Dialogs().Beep();
        ApplicationEvents1Exception(this, e);
    }
}

void TForm1::loadModbusErrors() {
    ModbusErrors.clear();
    const QString path = BaseDirectory + ModbusErrorsFileName;
    if (QFileInfo::exists(path)) {
        ModbusErrors = ReadTextFile(path).lines;
        return;
    }
    Dialogs().ShowMessage(this, QStringLiteral("Error"),
                          QStringLiteral("The list of Modbus errors file has not been located"),
                          MsgIcon::Error);
    for (int n = 0; n < ModbusErrorPlaceholders; ++n)
        ModbusErrors.append(QStringLiteral("Not Defined: ") + QString::number(n));
}

QString TForm1::ModbusErrorText(short code) const {
    // The poll goes on while the box about a missing file waits, and a short file lacks the newer codes.
    if (code < 0 || code >= ModbusErrors.size())
        return MbaxpErrorText(code);
    return Excerpt(ModbusErrors.at(code));
}

void TForm1::fillGridCaptions() {
    fillAllocationCaptions();
    fillPortGridCaptions();
    fillBroadcastGridCaptions();
    FillTableExchangeLists();
    fillUserControlGridCaptions();
}

QString TForm1::FileVersionString(const QString &format) const {
    return QString::asprintf(format.toLatin1().constData(), VORELIX_VERSION_MAJOR, VORELIX_VERSION_MINOR,
                             VORELIX_VERSION_PATCH, VORELIX_VERSION_BUILD);
}

void TForm1::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded(&TForm1::FormActivate);
}

void TForm1::FormActivate() {
    // The window's activation reads as the poll does: the program's own reads, not the user's.
    const QScopedValueRollback<bool> activating(firingOnItsOwn, true);
    Button1->click();
    ReadPortSettings();
    ListSerialPorts(ListBox1);
}

void TForm1::closeEvent(QCloseEvent *event) {
    FormCloseQuery();
    event->accept();
}

void TForm1::FormCloseQuery() {
    ProgramShutDown = true;
}

void TForm1::shutDown() {
    if (shutDownDone)
        return;
    shutDownDone = true;
    ProgramShutDown = true;
    try {
        if (UnitNameKnown)
            WriteUnitName();
        // The log keeps the count of an error still repeating as the program ends.
        endRepeatedErrors();
        LogEvent(QStringLiteral("Program Shutdown"), true);
        OvcComponentState1->SaveState();
        OvcIniFileStore1->Close();
    } catch (const std::exception &e) {
        // The log was saved before the settings; the report of what failed goes into it too, since the
        // user looks there and nothing else in this run will save the log again.
        ApplicationEvents1Exception(this, e);
        saveEventLog();
    }
}
