#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

class QWidget;

// The buffer argument of CRC16.
using DataP = const quint8 *;

// The exit flags that MyExitWindows takes, with the values of the Windows call it stands for; one of
// LOGOFF, SHUTDOWN, REBOOT or POWEROFF, optionally or'ed with FORCE.
constexpr quint32 EWX_LOGOFF = 0x00;
constexpr quint32 EWX_SHUTDOWN = 0x01;
constexpr quint32 EWX_REBOOT = 0x02;
constexpr quint32 EWX_FORCE = 0x04;
constexpr quint32 EWX_POWEROFF = 0x08;
constexpr quint32 EWX_FORCEIFHUNG = 0x10;

// The shell results that ExecuteFile gives, with the values of the Windows call it stands for: anything
// above 32 means the file was opened or started.
constexpr quintptr SE_ERR_FNF = 2;
constexpr quintptr SE_ERR_PNF = 3;
constexpr quintptr SE_ERR_ACCESSDENIED = 5;
constexpr quintptr SE_ERR_NOASSOC = 31;
constexpr quintptr SE_EXECUTE_OK = 42;

// Raised by MD5 when the file cannot be opened; the message names the file and the reason.
class EFileOpenError : public std::runtime_error {
public:
    EFileOpenError(const QString &fileName, const QString &reason);
    QString FileName() const { return fileName_; }

private:
    QString fileName_;
};

// General helper operations that know nothing of the hub. The class holds no state: every operation
// could be static, but each window that needs one owns an instance ("Useful").
// Every operation that changes the machine goes through SystemActions (SystemActions.h).
class TUtilities {
public:
    // Bit n of a 32-bit value, n taken modulo 32, is mask(n) below.
    bool IsBitOn(int Input, int Bit) const;
    int PutBitOn(int val, quint8 TheBit) const;
    // Clears with (mask XOR $FFFF), so bits 16..31 of the result are 0 for TheBit 0..15.
    int PutBitOff(int val, quint8 TheBit) const;
    int SetBit(int val, quint8 TheBit, bool state) const;
    // Tests the input against the lower bound first and the upper bound last; Default is never returned.
    int Limit(int Low, int High, int InputVal, int Default) const;
    int LowByte(int Input) const;
    int HighByte(int Input) const;
    // The user's generic data folder (XDG_DATA_HOME), never with a trailing separator.
    QString CommonAppDataPath() const;

    bool AltDown() const;
    bool CtrlDown() const;
    bool ShiftDown() const;
    QString BCDToString(quint8 BCDVal) const;
    QString ExtractBCDElement(short InputNumber, short DigitToExtract) const;
    int BitToggle(int val, quint8 TheBit) const;
    bool IsBitOnByte(quint8 Input, quint8 Bit) const;
    short BitsOn(int InputBits) const;
    short HighestBitOn(int InputBits) const;
    QString BooleanToYesNo(bool Input) const;
    // CRC-16/ARC of the Number bytes at Data.
    quint16 CRC16(quint16 Number, DataP Data) const;
    // Raises EFileOpenError when the file cannot be opened.
    QString MD5(const QString &FileName) const;
    QString VersionInfo() const;
    // Source and Dest may each name several files separated by NUL characters.
    bool CopyStuff(QWidget *Input, const QString &Source, const QString &Dest) const;
    // Source is in the local 8-bit file-name encoding and may name several files separated by NULs.
    bool DeleteStuff(QWidget *Input, const QByteArray &Source) const;
    quintptr ExecuteFile(const QString &FileName, const QString &Params, const QString &DefaultDir,
                         int ShowCmd) const;
    void SetDateTime(quint16 Year, quint16 Month, quint16 Day, quint16 Hour, quint16 Minu, quint16 Sec,
                     quint16 MSec) const;
    short SecondsOfTime(const QDateTime &InTime) const;
    bool MyExitWindows(quint32 RebootParam) const;
    QString RightPad(const QString &S, QChar Ch, int Len) const;
    void SimpleRestart(const QString &FileName) const;

private:
    static void GetFileVersionWords(quint16 &Major, quint16 &Minor, quint16 &Release, quint16 &Build);
};
