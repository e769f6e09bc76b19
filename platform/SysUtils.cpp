#include "SysUtils.h"

#include "Excerpt.h"

#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <memory>
#include <typeinfo>

Exception::Exception(const QString &message) : std::runtime_error(message.toUtf8().toStdString()) {}

QString ExceptionClassName(const std::exception &e) {
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->ClassName();
    const char *mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QString::fromUtf8(mangled);
}

QString ExceptionMessage(const std::exception &e) {
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The rules of the Windows program's integer conversion. A hexadecimal number may use all 32 bits and
// wraps to a negative value ("$FFFFFFFF" is -1), as it did there; a decimal one must fit the signed range.
bool parseInteger(const QString &text, int &result) {
    int pos = 0;
    const int length = static_cast<int>(text.size());
    while (pos < length && text.at(pos) == QLatin1Char(' '))
        ++pos;
    bool negative = false;
    if (pos < length && (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    bool hex = false;
    if (pos < length && text.at(pos) == QLatin1Char('$')) {
        hex = true;
        ++pos;
    } else if (pos + 1 < length && text.at(pos) == QLatin1Char('0') &&
               (text.at(pos + 1) == QLatin1Char('x') || text.at(pos + 1) == QLatin1Char('X'))) {
        hex = true;
        pos += 2;
    }
    if (pos >= length)
        return false;

    const quint64 limit = hex ? 0xFFFFFFFFull
                              : (negative ? quint64(std::numeric_limits<int>::max()) + 1
                                          : quint64(std::numeric_limits<int>::max()));
    const int base = hex ? 16 : 10;
    quint64 value = 0;
    for (; pos < length; ++pos) {
        const int digit = hexDigit(text.at(pos));
        if (digit < 0 || digit >= base)
            return false;
        value = value * base + digit;
        if (value > limit)
            return false;
    }
    auto bits = static_cast<quint32>(value);
    if (negative)
        bits = 0u - bits;
    result = static_cast<int>(bits);
    return true;
}

} // namespace

int StrToInt(const QString &text) {
    int value = 0;
    if (!parseInteger(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Excerpt(text)));
    return value;
}

int StrToIntDef(const QString &text, int defaultValue) {
    int value = 0;
    return parseInteger(text, value) ? value : defaultValue;
}

QString ListIndexMessage(int index) {
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}
