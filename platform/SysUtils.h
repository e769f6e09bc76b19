#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// The program's own error classes. The exception report writes the class name and the message into the
// event log, so every class names itself and its message reads well on its own.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message);
    QString Message() const { return QString::fromUtf8(what()); }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
};

// A text that must be a whole number is not one.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// A list was asked for a position it does not have.
class EStringListError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EStringListError"); }
};

// A file could not be created or written.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EFCreateError"); }
};

// A file could not be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EFOpenError"); }
};

// The Modbus control was asked for something it does not hold (a register past the reply, say).
class EModbusError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EModbusError"); }
};

// The name the exception report shows for any exception: our own classes name themselves, others
// get their demangled C++ type name.
QString ExceptionClassName(const std::exception &e);
QString ExceptionMessage(const std::exception &e);

// Strict conversion: optional leading blanks, an optional sign and decimal digits (or "$" / "0x" and hex
// digits), nothing after them, and the value must fit in 32 bits. Anything else raises EConvertError
// with the message "'<text>' is not a valid integer value".
int StrToInt(const QString &text);

// Lenient conversion for numeric input: the default when the text does not convert.
int StrToIntDef(const QString &text, int defaultValue);

// Line n of a list, or EStringListError "List index out of bounds (n)".
template <typename List> const auto &ListItem(const List &list, int index);
QString ListIndexMessage(int index);

template <typename List> const auto &ListItem(const List &list, int index) {
    if (index < 0 || index >= list.size())
        throw EStringListError(ListIndexMessage(index));
    return list.at(index);
}
