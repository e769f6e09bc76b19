#include "Utilities1.h"

#include "SystemActions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#if !defined(VORELIX_VERSION_MAJOR) || !defined(VORELIX_VERSION_MINOR) || !defined(VORELIX_VERSION_PATCH) || \
    !defined(VORELIX_VERSION_BUILD)
#error "The program's version comes from the VORELIX_VERSION_* definitions of the top-level CMakeLists.txt"
#endif

namespace {

quint32 Mask(int bit) {
    return quint32(1) << (bit & 31);
}

// Each text of ExecuteFile has room for 200 characters; anything beyond is cut off.
constexpr int ExecuteTextLimit = 200;

// The shell's lists end at the first empty entry (two NULs in a row), so a caller may pass one name, or
// several names separated by NULs with or without the closing NULs.
QStringList SplitNulList(const QString &list) {
    QStringList names;
    for (const QString &name : list.split(QChar(0))) {
        if (name.isEmpty())
            break;
        names << name;
    }
    return names;
}

// The shell's "rename on collision": "name.ext" that exists becomes "name (2).ext", then "name (3).ext"...
QString FreeName(const QString &path) {
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    QString stem = info.fileName();
    QString extension;
    const int dot = stem.lastIndexOf(QLatin1Char('.'));
    if (!info.isDir() && dot > 0) {
        extension = stem.mid(dot);
        stem.truncate(dot);
    }
    const QDir folder = info.dir();
    for (int n = 2;; ++n) {
        const QString candidate =
            folder.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The absolute path with links resolved as far as the path exists; the part that does not exist yet is
// appended as it is written.
QString ResolvedPath(const QString &path) {
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString resolved = info.canonicalFilePath();
    for (const QString &part : missing)
        resolved = QDir(resolved).filePath(part);
    return QDir::cleanPath(resolved);
}

// A folder copied to itself or below itself would keep copying its own copy.
bool InsideOf(const QString &folder, const QString &path) {
    const QString root = ResolvedPath(folder);
    const QString target = ResolvedPath(path);
    return target == root ||
           target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool CopyTree(const QString &source, const QString &target) {
    const QFileInfo info(source);
    if (!info.isDir())
        return QFile::copy(source, target);
    if (!QDir().mkpath(target))
        return false;
    const QDir folder(source);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (!CopyTree(folder.filePath(entry), QDir(target).filePath(entry)))
            return false;
    }
    return true;
}

QString ShellQuote(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

EFileOpenError::EFileOpenError(const QString &fileName, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason).toStdString()),
      fileName_(fileName) {}

bool TUtilities::IsBitOn(int Input, int Bit) const {
    return (quint32(Input) & Mask(Bit)) != 0;
}

int TUtilities::PutBitOn(int val, quint8 TheBit) const {
    return int(quint32(val) | Mask(TheBit));
}

int TUtilities::PutBitOff(int val, quint8 TheBit) const {
    return int(quint32(val) & (Mask(TheBit) ^ 0xFFFFu));
}

int TUtilities::SetBit(int val, quint8 TheBit, bool state) const {
    return state ? PutBitOn(val, TheBit) : PutBitOff(val, TheBit);
}

int TUtilities::Limit(int Low, int High, int InputVal, int Default) const {
    Q_UNUSED(Default);
    // Both bounds are tested against the input, the upper one last: with High below Low a value above High
    // gives High and any other gives Low.
    int result = InputVal;
    if (InputVal < Low)
        result = Low;
    if (InputVal > High)
        result = High;
    return result;
}

int TUtilities::LowByte(int Input) const {
    return Input & 0xFF;
}

int TUtilities::HighByte(int Input) const {
    return (Input & 0xFF00) >> 8;
}

QString TUtilities::CommonAppDataPath() const {
    // A relative XDG_DATA_HOME is invalid and to be ignored, which Qt does not do by itself.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QString path = !dataHome.isEmpty() && QDir::isRelativePath(dataHome)
                       ? QDir::homePath() + QStringLiteral("/.local/share")
                       : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Callers append a separator and a folder name, so even the root folder comes back as "".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool TUtilities::AltDown() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

bool TUtilities::CtrlDown() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool TUtilities::ShiftDown() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QString TUtilities::BCDToString(quint8 BCDVal) const {
    return QString::number((BCDVal >> 4) * 10 + (BCDVal & 0x0F));
}

QString TUtilities::ExtractBCDElement(short InputNumber, short DigitToExtract) const {
    if (DigitToExtract < 0 || DigitToExtract > 3)
        return QStringLiteral(" ");
    return QString::number((quint16(InputNumber) >> (4 * DigitToExtract)) & 0x0F);
}

int TUtilities::BitToggle(int val, quint8 TheBit) const {
    return int(quint32(val) ^ Mask(TheBit));
}

bool TUtilities::IsBitOnByte(quint8 Input, quint8 Bit) const {
    return (Input & Mask(Bit)) != 0;
}

short TUtilities::BitsOn(int InputBits) const {
    short count = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (IsBitOn(InputBits, bit))
            ++count;
    }
    return count;
}

short TUtilities::HighestBitOn(int InputBits) const {
    for (int bit = 31; bit >= 0; --bit) {
        if (IsBitOn(InputBits, bit))
            return short(bit);
    }
    return -1;
}

QString TUtilities::BooleanToYesNo(bool Input) const {
    return Input ? QStringLiteral("Yes") : QStringLiteral("No");
}

quint16 TUtilities::CRC16(quint16 Number, DataP Data) const {
    // Number is the count of bytes covered, all of them, so the standard's check value comes out.
    quint16 crc = 0;
    if (!Data)
        return crc;
    for (int i = 0; i < Number; ++i) {
        crc ^= Data[i];
        for (int step = 0; step < 8; ++step)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QString TUtilities::MD5(const QString &FileName) const {
    // Linux has no share modes: other programs may still write the file while it is hashed.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileOpenError(FileName, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        throw EFileOpenError(FileName, file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

void TUtilities::GetFileVersionWords(quint16 &Major, quint16 &Minor, quint16 &Release, quint16 &Build) {
    // The program carries its version in its build rather than in a version resource.
    Major = VORELIX_VERSION_MAJOR;
    Minor = VORELIX_VERSION_MINOR;
    Release = VORELIX_VERSION_PATCH;
    Build = VORELIX_VERSION_BUILD;
}

QString TUtilities::VersionInfo() const {
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionWords(major, minor, release, build);
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

bool TUtilities::CopyStuff(QWidget *Input, const QString &Source, const QString &Dest) const {
    // The owner window only parents the shell's progress and error dialogs, which the copy here has none of.
    Q_UNUSED(Input);
    const QStringList sources = SplitNulList(Source);
    const QStringList targets = SplitNulList(Dest);
    if (sources.isEmpty() || targets.isEmpty())
        return false;

    // As with the shell, one target names the copy of one source, unless it is a folder; several sources
    // always go into the target folder, which is made when missing.
    const QString &target = targets.first();
    const bool intoFolder = sources.size() > 1 || QFileInfo(target).isDir();
    // Like the shell, refuse a folder copied into itself before anything is made.
    for (const QString &source : sources) {
        const QFileInfo info(source);
        if (info.isDir() && InsideOf(source, intoFolder ? QDir(target).filePath(info.fileName()) : target))
            return false;
    }
    if (intoFolder && !QDir().mkpath(target))
        return false;

    for (const QString &source : sources) {
        const QFileInfo info(source);
        if (!info.exists())
            return false;
        const QString destination = intoFolder ? QDir(target).filePath(info.fileName()) : target;
        if (!CopyTree(source, FreeName(destination)))
            return false;
    }
    return true;
}

bool TUtilities::DeleteStuff(QWidget *Input, const QByteArray &Source) const {
    // The trash needs no confirmation dialog: whatever goes there can be brought back.
    Q_UNUSED(Input);
    QStringList sources;
    for (const QByteArray &name : Source.split('\0')) {
        if (name.isEmpty())
            break;
        sources << QFile::decodeName(name);
    }
    if (sources.isEmpty())
        return false;
    for (const QString &source : sources) {
        if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink())
            return false;
        if (!SystemActions::Current().MoveToTrash(source))
            return false;
    }
    return true;
}

quintptr TUtilities::ExecuteFile(const QString &FileName, const QString &Params, const QString &DefaultDir,
                                 int ShowCmd) const {
    // A program started here gets its own windows in the desktop's usual state.
    Q_UNUSED(ShowCmd);
    const QString fileName = FileName.left(ExecuteTextLimit);
    const QString params = Params.left(ExecuteTextLimit);
    const QString defaultDir = DefaultDir.left(ExecuteTextLimit);
    if (fileName.isEmpty())
        return SE_ERR_FNF;
    if (!defaultDir.isEmpty() && !QFileInfo(defaultDir).isDir())
        return SE_ERR_PNF;

    SystemActions &actions = SystemActions::Current();

    const QUrl url(fileName, QUrl::StrictMode);
    QString path = url.isLocalFile() ? url.toLocalFile() : fileName;
    if (QFileInfo(path).isRelative() && !defaultDir.isEmpty())
        path = QDir(defaultDir).filePath(path);
    QFileInfo info(path);
    if (!info.exists()) {
        // Web and mail addresses go to the desktop as they are; a one-letter scheme would be a drive letter.
        if (url.isValid() && url.scheme().size() > 1 && !url.isLocalFile())
            return actions.OpenWithDefaultApplication(url) ? SE_EXECUTE_OK : SE_ERR_NOASSOC;
        // A bare program name is looked up on the search path, as the shell does.
        if (fileName.contains(QLatin1Char('/')))
            return SE_ERR_FNF;
        const QString found = QStandardPaths::findExecutable(fileName);
        if (found.isEmpty())
            return SE_ERR_FNF;
        info = QFileInfo(found);
    }

    if (info.isFile() && info.isExecutable()) {
        const bool started =
            actions.StartDetached(info.absoluteFilePath(), QProcess::splitCommand(params), defaultDir);
        return started ? SE_EXECUTE_OK : SE_ERR_ACCESSDENIED;
    }
    // Documents and folders open in their default application, which takes no parameters from here.
    return actions.OpenWithDefaultApplication(QUrl::fromLocalFile(info.absoluteFilePath())) ? SE_EXECUTE_OK
                                                                                            : SE_ERR_NOASSOC;
}

void TUtilities::SetDateTime(quint16 Year, quint16 Month, quint16 Day, quint16 Hour, quint16 Minu,
                             quint16 Sec, quint16 MSec) const {
    const QDate date(Year, Month, Day);
    const QTime time(Hour, Minu, Sec, MSec);
    if (!date.isValid() || !time.isValid())
        return;
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return;
    // Without the right to set the clock the request is refused, and that is not reported.
    SystemActions::Current().SetSystemClock(local.toMSecsSinceEpoch());
}

short TUtilities::SecondsOfTime(const QDateTime &InTime) const {
    return short(InTime.time().second());
}

bool TUtilities::MyExitWindows(quint32 RebootParam) const {
    const bool force = (RebootParam & EWX_FORCE) != 0;
    SystemActions &actions = SystemActions::Current();

    if (RebootParam & (EWX_REBOOT | EWX_POWEROFF | EWX_SHUTDOWN)) {
        const QString verb =
            (RebootParam & EWX_REBOOT) ? QStringLiteral("reboot") : QStringLiteral("poweroff");
        // Forcing means not waiting for programs that hold the shutdown back.
        QStringList arguments;
        if (force)
            arguments << QStringLiteral("-i");
        arguments << verb;
        return actions.Run(QStringLiteral("systemctl"), arguments) == 0;
    }

    // Logging off ends this login session; terminating it closes its programs without asking them, so
    // forcing changes nothing.
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (session.isEmpty())
        return false;
    return actions.Run(QStringLiteral("loginctl"), {QStringLiteral("terminate-session"), session}) == 0;
}

QString TUtilities::RightPad(const QString &S, QChar Ch, int Len) const {
    const int count = Len - S.size();
    if (count < 1)
        return S;
    return S + QString(count, Ch);
}

void TUtilities::SimpleRestart(const QString &FileName) const {
    // The companion program that the script starts is this program itself, from where it runs now.
    const QString scriptName = FileName + QStringLiteral(".sh");
    const QString companion = QCoreApplication::applicationFilePath();

    // Lines end with LF alone, unlike the program's other text files: the shell would take a CR as part of
    // each command ("sleep 5\r" is not a valid time).
    const QString script = QStringLiteral("sleep 5\n") + ShellQuote(companion) + QStringLiteral(" &\nexit\n");

    SystemActions &actions = SystemActions::Current();
    QFile file(scriptName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(script.toLocal8Bit()) >= 0 &&
        file.flush()) {
        file.close();
        actions.StartDetached(QStringLiteral("/bin/sh"), {QFileInfo(scriptName).absoluteFilePath()},
                              QString());
    }
    actions.QuitApplication();
}
