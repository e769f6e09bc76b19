#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "HubMap.h"
#include "Regional.h"
#include "TextFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;
class QListWidgetItem;
class TComponentState;
class TILLed;
class TIniFileStore;
class TMbaxp;
class TRadioGroup;
class TUtilities;
class TDataWrite;
class FrontPanel;

// The state of one mirrored front-panel LED.
struct TLED {
    short StepPos = 0;
    short Colour = 0; // named by the record's layout and kept; nothing reads it (the colour comes from LowB)
    short LowB = 0;   // colour code: low byte of the hub's LED register
    short HighB = 0;  // flash mode: high byte of the hub's LED register
};

// The main window. It holds all main-window state; its methods are spread over the MainForm*.cpp and
// Page*.cpp files by concern.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Where the program's files live. Tests point them at temporary folders.
    struct Environment {
        QString baseDirectory; // folder of the executable, with a trailing separator
        QString dataFolder;    // <CommonAppDataPath>/VorelixProjects
    };
    static Environment DefaultEnvironment();

    // Creating the window is the program's start-up (FormCreate).
    explicit TForm1(const Environment &environment = DefaultEnvironment(), QWidget *parent = nullptr);
    ~TForm1() override; // FormDestroy

    // ---- lifecycle ----------------------------------------------------------------------------------
    void FormActivate();
    void FormCloseQuery();

    // ---- event log and exception report ------------------------------------------------------------
    void LogEvent(const QString &text, bool saveNow = false, bool clearFirst = false);
    void Clear1Click();
    void Save1Click();
    void Print1Click();
    void Copy1Click();
    void ApplicationEvents1Exception(QObject *sender, const std::exception &e);
    // Runs an event handler; an exception that escapes it goes to the exception report. Every control,
    // timer and signal the window listens to calls its handler through this, so no failure of one event
    // stops the next.
    void Guarded(const std::function<void()> &handler);
    // The same for one of the window's handlers and the arguments it takes, so that a slot reads
    // [this, edit] { Guarded(&TForm1::IP1Change, edit); }.
    template <typename... Params, typename... Args>
    void Guarded(void (TForm1::*handler)(Params...), Args &&...args) {
        Guarded([&] { (this->*handler)(std::forward<Args>(args)...); });
    }

    // ---- poll and dispatch -------------------------------------------------------------------------
    void Timer3Timer();
    void Button1Click();
    void ReadPortSettings();
    void Mbaxp1ResultOk(short Handle);
    void Mbaxp1ResultError(short Handle, short Error);
    void Label4Click();

    // ---- connection and serial ports ---------------------------------------------------------------
    void Button2Click();
    void RadioButton1Click();
    // The controls that each choice of connection shows: TCP/IP unit 1's, unit 2's, those both TCP/IP
    // units share, and RTU's.
    struct ConnectionControls {
        QList<QWidget *> unit1, unit2, tcp, rtu;
    };
    ConnectionControls connectionControls() const;
    void ListSerialPorts(QListWidget *list);
    void ListBox1DblClick();
    void CheckBox5Click();
    void Label59Click();
    void SelectComPort(short comPort);
    static QString DigitsOnly(const QString &text);

    // ---- status page decoders ----------------------------------------------------------------------
    void DecodeUnitInfo();
    void DecodeStatistics();
    void DecodeRunTimeError();
    void DecodeUnitName();

    // ---- general settings and hub clock ------------------------------------------------------------
    void DecodeGeneralSettings();
    void DecodeHubTime();
    void Btn_UpdateTimeClick();
    void CheckBox2Click();

    // ---- link health and LED mirror ----------------------------------------------------------------
    void Timer2Timer();
    void Timer1Timer();

    // ---- settings-change lock ------------------------------------------------------------------------
    void ApplyConfigPermission();

    // ---- called by start-up and shutdown, kept with their pages --------------------------------------
    void FillTableExchangeLists();
    void WriteUnitName();
    QString FileVersionString(const QString &format) const;

    // The clock the window reads (event-log stamps, link health). Tests replace it to step time.
    std::function<QDateTime()> Now = [] { return LocalNow(); };

    // ---- files and helpers -----------------------------------------------------------------------------
    QString EventsFilePath() const;
    QString SettingsFilePath() const;

    // A decoder is filling controls from a hub reply: the controls' handlers do their local work but
    // write nothing to the hub. Only the user's own changes write.
    bool FillingFromHub() const { return fillingFromHub > 0; }
    class HubFill {
    public:
        explicit HubFill(TForm1 &form) : form(form) { ++form.fillingFromHub; }
        ~HubFill() { --form.fillingFromHub; }
        HubFill(const HubFill &) = delete;
        HubFill &operator=(const HubFill &) = delete;

    private:
        TForm1 &form;
    };

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public:
    // ================================ fields ============================================================
    Environment env;
    QString BaseDirectory;
    std::unique_ptr<TUtilities> Useful;
    bool ProgramShutDown = false;
    bool ConfigByPass = false;
    QString PortTabDesc[Hub::PortCount + 1]; // entries 1..4
    QStringList FaultLog;
    TextEncoding FaultLogEncoding = TextEncoding::Utf8;
    QStringList ModbusErrors;
    QStringList LoadedData;
    QStringList UserRequestedStats;
    std::unique_ptr<TIniFileStore> OvcIniFileStore1;
    std::unique_ptr<TComponentState> OvcComponentState1;
    QString SaveTextFileDialogFileName; // the file the save dialog proposes next

    // poll
    short StartUpCounter = 0;
    bool AppStared = false;
    QDateTime LastCommsRec;
    short TExAddress[8] = {};
    short UCAddress[4] = {};

    // unit information
    short Info_V1 = 0, Info_V2 = 0, Info_V3 = 0, Info_V4 = 0;
    short productVersion = 0;
    unsigned short Info_CheckLow = 0, Info_CheckHigh = 0;
    qint64 Info_CheckSum = 0;
    short Info_Mac1 = 0, Info_Mac2 = 0, Info_Mac3 = 0, Info_Mac4 = 0, Info_Mac5 = 0, Info_Mac6 = 0;
    short Info_Status1 = 0, Info_Status2 = 0, Info_Status1OLD = 0;
    short Info_LEDPower = 0, Info_LEDNetwork = 0;
    short Info_LEDGB1 = 0, Info_LEDGB2 = 0, Info_LEDGB3 = 0, Info_LEDGB4 = 0;
    bool DateandTimeNeeded = false, NetworkCableMissing = false, EthernetTimeout = false;
    bool RebootRequest = false, FlashMemoryCRCErrors = false;

    // statistics, run-time error
    short Stats_TxCount = 0, Stats_RxCount = 0, Stats_TXErrors = 0, Stats_RXErrors = 0, Stats_Timeouts = 0;
    short Stats_PowerOnCount = 0, Stats_WDCount = 0, Stats_RunTimeErrors = 0;
    short BlockedIPConnections = 0;
    unsigned short Stats_ActiveConnections = 0, Stats_RxWhileTx = 0, Stats_TotalConnections = 0;
    unsigned short Stats_MTx = 0, Stats_MreTx = 0, Stats_TotalAck = 0, Stats_MRx = 0;
    unsigned short Stats_TCPIPTimeouts = 0, Stats_Closings = 0, Stats_Aborts = 0;
    unsigned short Stats_NewIPAddAllocations = 0, Stats_FlashWrites = 0, Stats_FlashCRCErrors = 0;
    short RunTimeErrorCount = 0, OldRunTimeErrorCount = 0;

    // general settings and clock
    short Gen_Day = 0, Gen_Month = 0, Gen_Year = 0, Gen_Hour = 0, Gen_Minute = 0, Gen_Second = 0;
    QDateTime Gen_TimeDate;
    short Gen_Link1Control = 0, Gen_Link2Control = 0, Gen_Link3Control = 0, Gen_Link4Control = 0;
    short Gen_Port = 0, Gen_Timeout = 0, Gen_TimeoutAction = 0, Gen_DefineIP = 0;
    short Gen_IP1 = 0, Gen_IP2 = 0, Gen_IP3 = 0, Gen_IP4 = 0;
    short Gen_R1 = 0, Gen_R2 = 0, Gen_R3 = 0, Gen_R4 = 0;
    short Mask_1 = 0, Mask_2 = 0, Mask_3 = 0, Mask_4 = 0;
    unsigned short LimitIPRangeSelection = 0;
    short Gen_LEDTest = 0;
    bool SettingRange = false;
    // The unit-name editor holds a name read from the hub or typed by the user; until then shutdown
    // writes no name (a blank editor would erase the hub's name).
    bool UnitNameKnown = false;

    // link health and LED mirror
    TLED PowerLED, NetLED, ZDLink1LED, ZDLink2LED, ZDLink3LED, ZDLink4LED;
    bool CommsDandy = false;
    short Old_WDCount = 0;
    short WDLag = 0;
    bool WDogDanndy = true;

    // ---- further fields of the status-page and link-health code ----
    // The sibling product has been refused once; later replies that were already under way when the
    // refusal's message box opened do not open another one.
    bool SiblingRefused = false;

    // ================================ controls ==========================================================
    // frame
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet8 = nullptr, *TabSheet1 = nullptr, *TSAllocations = nullptr;
    QWidget *Port1 = nullptr, *Port2 = nullptr, *Port3 = nullptr, *Port4 = nullptr;
    QWidget *TabSheet7 = nullptr, *TabSheet6 = nullptr, *TabSheet4 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QWidget *TabSheet2 = nullptr, *TableExchange = nullptr, *BroadCastControls = nullptr;
    QWidget *UserControl = nullptr, *TabSheet3 = nullptr;
    TMbaxp *Mbaxp1 = nullptr;
    TILLed *ILLed1 = nullptr;
    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr, *UserControlDataTimer = nullptr;
    QTimer *Timer_LED = nullptr;
    QPushButton *Button1 = nullptr; // "Read": the hidden button the poll clicks
    QMenu *PopupMenu1 = nullptr;    // status page: "Store Data"
    QAction *StoreData1 = nullptr;

    // "Log" and "About" pages
    QPlainTextEdit *Memo2 = nullptr;
    QMenu *PopupMenuLog = nullptr;
    QAction *Clear1 = nullptr, *Save1 = nullptr, *Print1 = nullptr, *Copy1 = nullptr;
    QLabel *Label60 = nullptr, *Label85 = nullptr;

    // "Modbus and related": connection settings and serial ports
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit16 = nullptr;
    QLineEdit *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr, *Edit25 = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr;
    QLabel *Label95 = nullptr, *Label96 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QPushButton *Button2 = nullptr;
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QLabel *Label59 = nullptr, *Label62 = nullptr;
    QCheckBox *CheckBox2 = nullptr; // "Read Time Constantly"
    // "Modbus and related": communication errors, exceptions, run-time errors, settings lock
    QLabel *Label4 = nullptr, *Label89 = nullptr, *Label90 = nullptr, *Label149 = nullptr;
    // What Label89 says of the link time in Label90, below a second and from a second on.
    static const QString LinkTimeInMilliseconds, LinkTimeInSeconds;
    // The most Label90 can show: whole seconds of a 64-bit count of milliseconds.
    static constexpr qint64 LinkSecondsMax = std::numeric_limits<qint64>::max() / 1000;
    QCheckBox *CheckBox6 = nullptr; // "Log Modbus Exceptions"
    QCheckBox *CheckBox4 = nullptr; // "Jump to this page on Runtime error"
    QPlainTextEdit *Memo1 = nullptr;
    QCheckBox *AllowConfig = nullptr;
    // "Modbus and related": addresses in use, Ethernet and flash statistics
    QLineEdit *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr;
    QLineEdit *Edit17 = nullptr, *Edit18 = nullptr, *Edit19 = nullptr, *Edit20 = nullptr;
    QLineEdit *Edit21 = nullptr, *Edit22 = nullptr, *Edit23 = nullptr, *Edit24 = nullptr;
    QLabel *Label164 = nullptr, *Label165 = nullptr, *Label166 = nullptr, *Label167 = nullptr;
    QLabel *Label168 = nullptr, *Label169 = nullptr, *Label170 = nullptr, *Label171 = nullptr;
    QLabel *Label172 = nullptr, *Label173 = nullptr, *Label174 = nullptr, *Label175 = nullptr;
    QLabel *Label176 = nullptr, *Label177 = nullptr, *Label180 = nullptr, *Label181 = nullptr;

    // status page
    FrontPanel *Image2 = nullptr;
    TILLed *ILLed2 = nullptr, *ILLed3 = nullptr, *ILLed4 = nullptr, *ILLed5 = nullptr, *ILLed6 = nullptr;
    TILLed *Net_LED = nullptr;
    QLabel *Label8 = nullptr, *Label9 = nullptr, *Label11 = nullptr, *Label48 = nullptr;
    QLabel *Label41 = nullptr, *Label42 = nullptr, *Label179 = nullptr, *Label44 = nullptr;
    QPushButton *Button5 = nullptr; // "Reboot Required"
    QLabel *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr;
    QLabel *Label16 = nullptr, *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr;
    QLabel *Label88 = nullptr;   // banner
    QLineEdit *Edit15 = nullptr; // unit name

    // "General Settings" page
    QLabel *Label1 = nullptr; // hub clock
    QPushButton *Btn_UpdateTime = nullptr;
    QCheckBox *CheckBox3 = nullptr; // "Auto Update Time"
    TRadioGroup *Link1Control = nullptr, *Link2Control = nullptr, *Link3Control = nullptr,
                *Link4Control = nullptr;
    QLineEdit *IP_Port = nullptr, *IPTimeout = nullptr;
    QCheckBox *CheckBox1 = nullptr; // "Use Fixed IP"
    QLineEdit *IP1 = nullptr, *IP2 = nullptr, *IP3 = nullptr, *IP4 = nullptr;
    QLineEdit *edtRouter1 = nullptr, *edtRouter2 = nullptr, *edtRouter3 = nullptr, *edtRouter4 = nullptr;
    QLineEdit *edtMask1 = nullptr, *edtMask2 = nullptr, *edtmask3 = nullptr, *edtMask4 = nullptr;
    QLabel *Label150 = nullptr;
    TRadioGroup *LEDTest = nullptr;
    QGroupBox *GroupBox27 = nullptr; // "Last IP Block"
    QLabel *Label161 = nullptr;
    QLineEdit *InvalidIP1 = nullptr, *InvalidIP2 = nullptr, *InvalidIP3 = nullptr, *InvalidIP4 = nullptr,
              *InvalidIP5 = nullptr;

    // ---- further controls of the status page ----
    QLabel *Label49 = nullptr;      // "Click on Item to Reset, or use button to reset all"
    QPushButton *Button8 = nullptr; // "Reset All"
    QPushButton *Button38 = nullptr, *Button25 = nullptr; // unit name "Apply" and "Cancel", hidden

    // ---- further controls of the general-settings page ----
    // Range1..Range80 and UserR1..UserR16, in number order; they also carry those names.
    QLineEdit *RangeEdits[Hub::RangeEdits] = {};
    QCheckBox *UserRBoxes[Hub::RangeCount] = {};
    QPushButton *Button42 = nullptr; // "Clear" of "Restrict Client Access"
    QPushButton *Button43 = nullptr; // "Clear" of "Last IP Block"

    // "Data" page: values stored with the window's settings
    QLineEdit *Edit27 = nullptr, *Edit28 = nullptr, *Edit29 = nullptr, *Edit30 = nullptr;
    QLineEdit *Edit31 = nullptr, *Edit32 = nullptr, *Edit33 = nullptr, *Edit34 = nullptr;
    QLineEdit *Edit35 = nullptr, *Edit36 = nullptr;
    QLabel *TabExCommessageTxP1 = nullptr, *TabExCommessageTxP2 = nullptr, *TabExCommessageTxP3 = nullptr,
           *TabExCommessageTxP4 = nullptr;
    QLabel *TabExCommessageRxP1 = nullptr, *TabExCommessageRxP2 = nullptr, *TabExCommessageRxP3 = nullptr,
           *TabExCommessageRxP4 = nullptr;
    class QComboBox *TabExTxP1 = nullptr, *TabExTxP2 = nullptr, *TabExTxP3 = nullptr, *TabExTxP4 = nullptr;
    QComboBox *TabExRxP1 = nullptr, *TabExRxP2 = nullptr, *TabExRxP3 = nullptr, *TabExRxP4 = nullptr;

    // Port captions on the "User Control" and "Contol && Status" sub-pages: the port pages name each
    // port's interface mode there.
    QLabel *Label133 = nullptr, *Label134 = nullptr, *Label135 = nullptr, *Label136 = nullptr;
    QLabel *Label140 = nullptr, *Label141 = nullptr, *Label142 = nullptr, *Label143 = nullptr;

    // The item index chosen in port p's interface-mode group (1..4), or -1 when none is.
    int InterfaceModeIndex(int port) const;

private:
    // ---- further private members of the poll, dispatch and connection code ----
    quint64 applyRuns = 0; // counts "Apply to Port", so one overtaken during its wait stays silent
    // Defines a read on its slot and fires it once; the poll never waits for the reply.
    void fireRead(short handle, short unit, int address, short quantity,
                  int updateRate = Hub::ReadUpdateRate);
    void readTableExchange();
    void readTestAreas();
    void ReadSecondaryRefs();
    // Hooks that the pages fill: what the tick refreshes, and the caption of a table-exchange read.
    void refreshPortPage(int port);
    void refreshDataPage();
    void showTableExchangeRead(int port, bool transmit, int table, short quantity);
    // Decoders of the handle table; each takes its handle's place in its group, counted from 0: the
    // portIndex in a per-port group, the test area's index in the test areas' group.
    void DecodeTableCounts();
    void DecodePortSettings(int portIndex);
    void DecodeLinkStats(int portIndex);
    void DecodeAllocations(int portIndex);
    void LoadNextSecondaryRef(int portIndex);
    void DecodeTableExchangeTx(int portIndex);
    void DecodeTableExchangeRx(int portIndex);
    void DecodeSecondaryRef(int portIndex);
    void DecodeUserControl(int portIndex);
    void DecodeUserControlArea(int area);
    void StoreBroadcastTable(int portIndex);

    // ---- further private members of the status-page and link-health code ----
    void keepCounterSizes();

    // ---- further private members of the general-settings and clock code ----
    void decodeClock(short handle, const QString &prefix);
    void keepClockSize();

    // form builders, one per page
    void buildForm();
    void buildStatusPage();
    void buildGeneralSettingsPage();
    void buildDataPage();
    void buildAllocationsPage();
    void buildTableExchangePage();
    void buildBroadcastPage();
    void buildUserControlPage();
    void buildPortPage(int port, QWidget *page);
    void buildModbusPage();
    QGroupBox *buildSettingsFileGroup(QWidget *page);
    void buildAboutPage();
    void buildLogPage();
    void connectHandlers();

    // A log line: the time stamp, " : " and the text.
    QString logLine(const QString &text) const;
    // Adds a finished line to the log, shows it and saves the log when it is due.
    void addLogLine(const QString &line, bool saveNow);
    void showLog(int removed);
    // Loads "Events.txt" when it is there; false when it is there but cannot be read, and the log then
    // starts empty. A file longer than the log loads is set aside whole first (setEventsFileAside).
    bool loadEventLog();
    void setEventsFileAside();
    // Logs what became of an "Events.txt" longer than the log loads, once start-up has been logged.
    void logEventsFileSetAside();
    void saveEventLog();
    void startUp();
    void settingsBlock();
    void loadModbusErrors();
    // The text of an error code of the Modbus control: its line of "ModbusErrors.txt", or the
    // program's own text when the file has no such line (or has not been read yet).
    QString ModbusErrorText(short code) const;
    void fillGridCaptions();
    void shutDown();

    int fillingFromHub = 0;
    bool shutDownDone = false;
    int entriesSinceSave = 0; // entries added since the log was last saved (or found it could not be)
    // What start-up found to say of an "Events.txt" longer than the log loads, to be logged once the start
    // has been; empty when there was nothing to say.
    QString eventsFileNote;
    // That file could not be set aside: it is left as it is, and this run never writes over it.
    bool eventsFileHeld = false;
    // A failed save of the log was reported; the next failure is reported once a save has gone through.
    bool eventLogSaveFailed = false;
    // An error result of a read the program repeats on its own (the poll's, or a slot's set repeating) that
    // comes again on its handle while the handle gets no good reply is logged once:
    // a dead or silent link answers every poll with the same errors (a silent one with a time-out and a
    // "not connected" by turns), which would soon push everything before them out of the log. The errors
    // of such a run are kept here with their repeats since their last line; a new error of the run, a good
    // reply or the program's end writes one line for each error that came again meanwhile.
    struct RepeatedError {
        QString text;
        qint64 repeats = 0;
    };
    QMap<short, QList<RepeatedError>> repeatedErrors; // by request handle, in the order they first came
    // Every other request is the user's, and each of its errors gets a line of its own. They are counted by
    // handle from their firing to their result: results come in firing order on a handle, so a user's read
    // that the poll fires again before its result is in still gets its line.
    QMap<short, int> userRequestsOut;
    // Set while the poll fires its reads, while the window's activation or a page brought up refreshes,
    // and while a reply to a request of the program's own is decoded (the statistics read follows each of
    // the poll's unit-information replies).
    bool firingOnItsOwn = false;
    bool takeUserRequest(short handle);
    void logModbusError(short handle, const QString &text, bool usersRequest);
    void logRepeats(short handle);
    void endRepeatedError(short handle);
    void endRepeatedErrors();

    // ================================ port pages: port settings, link statistics and activity, per-port
    // writers
public:
    // The settings block of one port as the window keeps it, in the order of its registers (1006 and
    // 1009 are not kept).
    enum PortSetting {
        PortNumber,
        PortAddress,
        LinkPartners,
        ChannelType,
        TransmitMode,
        ReceiveMode,
        InterfaceMode,
        PLCTimeoutAction,
        ConfigErrors,
        PortSettingCount
    };
    short LinkSettings[Hub::PortCount][PortSettingCount] = {};

    // The link statistics block of one port. Every register is a count, so nothing here is signed.
    struct PortLinkStats {
        quint32 FramesSent = 0;
        quint32 FramesProcessed = 0;
        quint16 Counters[4] = {};      // 1101..1104
        quint16 MoreCounters[24] = {}; // 1107..1130
        quint16 Activity[32] = {};     // 1139 (the primary), 1140..1170 (addresses 1..31)
    };
    PortLinkStats LinkStats[Hub::PortCount];

    // The controls of one port page; the four pages are built by one builder and served by one set of
    // handlers, each control's objectName being its own name (P1Address, Button17, ...).
    static constexpr int ConfigErrorCount = 7;
    struct PortPageControls {
        QGroupBox *Settings = nullptr; // GroupBox2..GroupBox5
        QLineEdit *PortNumber = nullptr, *Address = nullptr, *Partners = nullptr;
        TRadioGroup *ChannelType = nullptr, *InterfaceMode = nullptr, *PLCTimeoutAction = nullptr;
        TRadioGroup *TransmitMode = nullptr, *ReceiveMode = nullptr;
        QCheckBox *ConfigErrors[ConfigErrorCount] = {}; // by bit of the configuration-error register
        QGroupBox *LinkInformation = nullptr;           // GroupBox6, GroupBox8, GroupBox9, GroupBox10
        QTableWidget *Stats = nullptr, *Activity = nullptr;
        QPushButton *ClearStats = nullptr, *ClearActivity = nullptr;
    };
    PortPageControls PortPages[Hub::PortCount];

    // Status page: the caption beside each port's LED, set by the transmission control.
    QLabel *PortDes106 = nullptr, *PortDes107 = nullptr, *PortDes108 = nullptr, *PortDes109 = nullptr;

    void ShowPortModes();
    void ShowPortStats(int port);

    // Writers of the port pages and of the transmission control; each takes the port from the sender's
    // Tag, so one handler serves the four ports.
    void P1AddressChange(QObject *Sender);
    void P1PartnersChange(QObject *Sender);
    void P1ChannelTypeClick(QObject *Sender);
    void P1TransmitModeClick(QObject *Sender);
    void P1ReceiveModeClick(QObject *Sender);
    void P1InterfaceModeClick(QObject *Sender);
    void P1PLCTimeoutActionClick(QObject *Sender);
    void Link1ControlClick(QObject *Sender);
    void ClearStatsP1Click(QObject *Sender);
    void ClearActivityP1Click(QObject *Sender);

private:
    void buildPortDescriptions();
    void connectLinkControls();
    void showPortActivity(int port);
    void fillPortGridCaptions();
    void fillPortControls(int port);
    // The port (1..4) whose page PageControl1 shows, or 0.
    int portOnView() const;
    // Writers of the settings controls write from the fourth tick on, and only the user's changes.
    bool portWritesAllowed() const;
    void writePortRegister(QObject *sender, int address, int value);
    // ---- end of port pages ----

    // ================================ hub settings writers, hub commands, unit name, settings-change lock
public:
    // Network and client-access edits, "Use Fixed IP", the enable word, "Clear" and the LED test.
    void IP1Change(QLineEdit *sender);
    void IP1Exit(QLineEdit *sender);
    void CheckBox1Click();
    void UserR1Click();
    void Range1Enter();
    void Range1Exit();
    void Button42Click();
    void LEDTestClick();
    // True while the user is in the range table, so a refresh must not refill it.
    bool RangeTableInUse() const;

    // Commands: reboot, factory reset, counter resets, the run-time report.
    void Button5Click();
    void Button24Click();
    void Button8Click();
    void Label12Click(QObject *sender);
    void Label165Click(QObject *sender);
    void Button44Click();
    void Button43Click();
    void Memo1DblClick();

    // Unit-name editor.
    void Edit15KeyDown();
    void Edit15KeyPress();
    void Button25Click();
    void Button38Click();
    QString OriginalText; // the editor's text before the last key went down in it

    // Settings-change lock.
    void AllowConfigClick();

    QPushButton *Button24 = nullptr; // factory reset
    QLabel *Label58 = nullptr;
    QPushButton *Button44 = nullptr; // "Reset" of the Ethernet counters

private:
    // One-shot writes of the hub itself on the shared write slot.
    void writeHubRegister(int address, int value);
    void writeHubRegisters(int address, const QVector<int> &values);
    void writeBlock(short handle, short unit, int address, const QVector<int> &values);

public:
    // ---- end of hub writers ----

    // ================================ data page: allocations and table counts, table exchange
public:
    // The last decoded allocation tables (entries 0..65; entry 66 is not used) and table counts.
    short AllocationsP1[67] = {}, AllocationsP2[67] = {}, AllocationsP3[67] = {}, AllocationsP4[67] = {};
    short P1Tables = 0, P2Tables = 0, P3Tables = 0, P4Tables = 0;
    short TotalTables = 0; // tables still free; negative when more are allocated than the hub has
    // The entry "Send" writes, counted from the first entry of port 1 (port p's entry e is
    // 70 * (p - 1) + e), or -1 while none is chosen.
    short AllocationOffset = -1;

    // "Allocations" sub-page
    class QTableWidget *SGAllocationP1 = nullptr;
    QLabel *Label28 = nullptr, *Label31 = nullptr, *Label32 = nullptr, *Label33 = nullptr, *Label36 = nullptr;
    QLabel *Label148 = nullptr;
    QLabel *Label65 = nullptr;      // "Send value to: 40..."
    QLineEdit *Edit26 = nullptr;    // the value to send
    QPushButton *Button4 = nullptr; // "Send"

    // "TableExchange" sub-page, per port: the grid, the "Message Content" labels and "Write Array"
    QTableWidget *StringGridTExTxP1 = nullptr, *StringGridTExTxP2 = nullptr, *StringGridTExTxP3 = nullptr,
                 *StringGridTExTxP4 = nullptr;
    QLabel *Label24 = nullptr, *Label74 = nullptr, *Label77 = nullptr, *Label80 = nullptr;
    QLabel *Label103 = nullptr, *Label104 = nullptr, *Label105 = nullptr, *Label106 = nullptr;
    QPushButton *Button16 = nullptr, *Button9 = nullptr, *Button10 = nullptr, *Button11 = nullptr;
    class TLine *Line1 = nullptr, *Line2 = nullptr, *Line3 = nullptr, *Line4 = nullptr, *Line5 = nullptr,
                *Line6 = nullptr;

    void SGAllocationP1Click();
    // The grid's focus events. Entering or leaving the grid changes nothing (a click chooses the entry),
    // so they do nothing and are not connected: a watcher on the grid would only cost.
    void SGAllocationP1Enter() {}
    void SGAllocationP1Exit() {}
    void Button4Click();

    // TabExTxP1Change to TabExTxP4Change: the transmit choice of a port changed.
    void TabExTxChange(int port);
    // "Write Array" of ports 1 to 4.
    void Button16Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();

    // The 32 items of a transmit or receive table list for a port in the given interface mode (the item
    // index chosen in its interface-mode group, or -1 for none).
    static QStringList TableExchangeItems(bool transmit, int interfaceMode);

private:
    void openWriteArray(int port);
    QComboBox *transmitChoice(int port) const;
    QComboBox *receiveChoice(int port) const;
    QLineEdit *quantityEdit(int port) const;
    QTableWidget *exchangeGrid(int port) const;
    // The "Communications Status" label of the port's transmit or receive table.
    QLabel *exchangeStatus(int port, bool transmit) const;
    void fillAllocationCaptions();

public:
    // ---- end of allocations and table exchange ----

    // ================================ data page: broadcast entries and broadcast table; register-write
    // dialog openers
public:
    // One editor per port on "Contol && Status", for one secondary reference at a time. The controls
    // carry their names (SecRefP1, BroadCastLengthP1, Button12...); the poll box and the two edits carry
    // the port's unit id as their Tag.
    struct BroadcastEditor {
        QGroupBox *group = nullptr;
        QComboBox *secRef = nullptr;      // SecRefPn: items "0" to "31"
        QCheckBox *poll = nullptr;        // BroadCastPollPn
        QLabel *lengthLabel = nullptr;    // Label26, Label67, Label73, Label79
        QLineEdit *length = nullptr;      // BroadCastLengthPn
        QLabel *replyerLabel = nullptr;   // Label66, Label70, Label76, Label84
        QLineEdit *replyer = nullptr;     // BroadCastReplyerPn: respond from
        QPushButton *send = nullptr;      // Button12 to Button15
        QLineEdit *lastReplyer = nullptr; // BroadCastLastReplyerPn, display only
        QLineEdit *quantityRec = nullptr; // BroadCastQuantityRecPn, display only
        // What the user has typed or clicked and not yet sent: the hub's replies leave it alone until
        // "Send" or another choice of reference, so that a reply arriving between leaving the field and
        // the click on "Send" cannot put the hub's old value back in and have it sent.
        bool lengthTyped = false, replyerTyped = false, pollClicked = false;
    };
    BroadcastEditor BroadcastEditors[Hub::PortCount];
    QTableWidget *StringGrid1 = nullptr; // the four ports' broadcast tables side by side
    QPushButton *Button23 = nullptr;     // "Read"

    // Which field of a port's editor the user is in, indexed by the port's unit id less 17: 0 none,
    // 1 the length edit, 2 the respond-from edit, 3 the poll box. While it is not 0 the hub's replies
    // leave the port's length and respond-from edits alone.
    static constexpr short BCDataLockFirstUnit = 17;
    short BCDataLock[7] = {};

    // The secondary reference chosen in port p's choice box (0..31), or -1 while its text names none.
    int ChosenSecRef(int port) const;
    void SecRefP1Change(int port); // SecRefP1Change..SecRefP4Change: relabel the editor and read the entry
    // Focus events shared by the four ports; the Sender's Tag is the port's unit id.
    void BroadCastLengthP1Enter(QObject *Sender);
    void BroadCastReplyerP1Enter(QObject *Sender);
    void BroadCastPollP1Enter(QObject *Sender);
    void BroadCastLengthP1Exit(QObject *Sender);
    void BroadCastPollP1Exit(QObject *Sender);
    void SendBroadcastEntry(int port); // "Send": Button12Click..Button15Click for ports 1..4
    void Button23Click();              // "Read"
    // The four broadcast-table reads; the settings-file "Save" issues them too.
    void ReadBroadcastTables();

    // The settings-file "Save" collects the broadcast tables from the same replies that fill the grid.
    // It installs these three: the first runs for each good broadcast-table reply (the port's index and
    // the reply's 123 registers) before the grid column shows it; the second runs when "Read" ends a
    // running save; the third for each broadcast-table read that failed (the port's index and the error
    // as the Modbus page shows it).
    std::function<void(int portIndex, const QList<short> &table)> SaveBroadcastTable;
    std::function<void()> EndBroadcastSave;
    std::function<void(int portIndex, const QString &error)> BroadcastTableNotRead;

private:
    void fillBroadcastGridCaptions();
    void relabelBroadcastEditor(int port, int secRef);
    void readSecondaryRef(int port, int secRef);
    void forgetTypedEntry(int port);
    // ---- end of broadcast entries ----

    // ================================ data page: user control
public:
    // The controls of one port on the "User Control" sub-page; each keeps its own name (UCBusyP1,
    // UCTxSendP2...) as objectName.
    struct UserControlPort {
        QGroupBox *sendGroup = nullptr, *receiveGroup = nullptr;
        QCheckBox *UCReady = nullptr, *UCBusy = nullptr; // "Ready", "Send"
        QLineEdit *UCPartner = nullptr, *UCTxReg = nullptr, *UCLength = nullptr, *UCPort = nullptr;
        QPushButton *UCTxSend = nullptr;
        QLabel *UCErrorStatus = nullptr, *UCDataSent = nullptr, *UCTxPending = nullptr,
               *UCWaitingAck = nullptr;
        QCheckBox *UCReadyRec = nullptr, *UCBusyRec = nullptr; // "Ready", "Receive"
        QLineEdit *UCPartnerRec = nullptr, *UCRxReg = nullptr, *UCLengthRec = nullptr;
        QPushButton *UCRxSend = nullptr;
        QLabel *UCErrorStatusRec = nullptr, *UCErrorDetailRec = nullptr, *UCDataReceived = nullptr,
               *UCRxPending = nullptr, *UCOldestPar = nullptr;
    };
    UserControlPort UC[Hub::PortCount]; // ports 1..4 at 0..3
    QPushButton *Button30 = nullptr;    // "Refresh"
    QTableWidget *UCDataAreaGrid1 = nullptr, *UCDataAreaGrid2 = nullptr;
    QLabel *UCAreaTitle1 = nullptr, *UCAreaTitle2 = nullptr;
    QPushButton *Button28 = nullptr, *Button29 = nullptr; // "Write Array" of test areas 1 and 2

    // Arms the one-shot read of the four ports' user-control status; arming it again while it waits
    // changes nothing.
    void StartUserControlRead();
    void UserControlDataTimerTimer();
    void Button30Click();
    // UCTxSendP1Click..UCTxSendP4Click and UCRxSendP1Click..UCRxSendP4Click: the port's send or receive
    // "Write" (port 1..4).
    void UCTxSendClick(int port);
    void UCRxSendClick(int port);
    // The four "Send" boxes (UCBusyP1Click) and the four "Receive" boxes (UCBusyRecP1Click); the port is
    // the box's Tag.
    void UCBusyP1Click(QCheckBox *sender);
    void UCBusyRecP1Click(QCheckBox *sender);
    // "Write Array" of test areas 1 and 2.
    void Button28Click();
    void Button29Click();

private:
    void writeUserControlBlock(int port, bool send);
    // A tick in a port's "Send" or "Receive" box: the port's send or receive "Write".
    void clickUserControlWrite(const QCheckBox *box, bool send);
    void openTestAreaWrite(int area);
    void fillUserControlGridCaptions();
    QTableWidget *testAreaGrid(int area) const;
    // A test area's edits after clamping: port 1..4, first register (1-based) and quantity.
    struct TestAreaSettings {
        int port = 1, first = 0, quantity = 1;
    };
    TestAreaSettings testAreaSettings(int area) const;
    // ---- end of user control ----

    // ================================ files and navigation: settings file, statistics file, spreadsheet
    // export, page changes, port names
public:
    // page changes, port names and the small views
    void PageControl1Change();
    void PageControl2Change();
    void PageControl1MouseDown(Qt::MouseButton button);
    // The program's own page selections (start-up, the jumps to "Modbus and related") are made under
    // this guard and bring none of the reads of a page change; any other page change is the user's.
    class ProgramPageChange {
    public:
        explicit ProgramPageChange(TForm1 &form) : form(form) { ++form.programPageChange; }
        ~ProgramPageChange() { --form.programPageChange; }
        ProgramPageChange(const ProgramPageChange &) = delete;
        ProgramPageChange &operator=(const ProgramPageChange &) = delete;

    private:
        TForm1 &form;
    };
    void SelectPage(QTabWidget *pages, QWidget *page); // under the guard
    void Label8Click();
    void Label48Click();
    void Label52Click();
    QLabel *Label52 = nullptr; // the web link on "About"
    QLabel *Image1 = nullptr;  // the picture beside it, a link too

    // statistics file
    void StoreData1Click();

    // spreadsheet export
    void Button41Click();
    QString SpreadsheetTemplatePath() const;
    std::shared_ptr<class TSpreadsheetApplication> Excel; // the application object of the last export
    QPushButton *Button41 = nullptr;                      // "To Excel"

    // settings file
    void Button40Click(); // "Save"
    void Button39Click(); // "Load"
    // The save side of a broadcast-table reply: the table goes into the save being gathered, and the
    // file is written once every port's table is in.
    void StoreBroadcastTableInSettingsFile(int portIndex, const QList<short> &table);
    // A broadcast-table read of the port failed: a save still waiting for that table ends unsaved.
    void SettingsFileTableNotRead(int portIndex, const QString &error);
    QPushButton *Button39 = nullptr, *Button40 = nullptr;
    QLabel *Label162 = nullptr; // load progress
    QLabel *Label163 = nullptr; // save progress
    short WriteCounter[Hub::PortCount] = {};
    short SaveActive = 0;        // the ports whose table the running save still waits for; 0 when none runs
    QString SaveDialog1FileName; // the settings file being saved, or last saved
    QString OpenDialog1FileName; // the file the load dialog proposes
    QString LoadedDataFileName;  // where the lines of LoadedData came from

private:
    // The running save: the file's lines as the window showed them when it began, with the broadcast
    // tables put in as they come. Nothing reaches the disk until the last one is in; then the file is
    // written once, whole.
    struct SettingsSave {
        QString path;
        QStringList lines;
        bool stored[Hub::PortCount] = {};
    };
    SettingsSave runningSave;
    // Ends a running save without writing anything; says why on the progress label (`shown`) and in
    // the exception report (`why`). Does nothing while no save runs.
    void abandonSettingsSave(const QString &why, const QString &shown);
    void buildFilesAndNavigation();
    int programPageChange = 0; // the program is selecting a page itself
    // ---- end of files and navigation ----
};

// The one main window of the program, once it exists (the exception report and the dialog use it).
extern TForm1 *Form1;
