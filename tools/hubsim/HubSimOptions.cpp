/*
 * Turns the command line into HubSimOptions through QCommandLineParser, writing into the options
 * passed in. Any option not given leaves that field at its prior value. Parsing stops at the first
 * bad option, with a false result and a message in error; the help text comes back the same way.
 */
#include "HubSimOptions.h"

#include "HubRegisters.h"

#include <QCommandLineParser>

namespace {

// Base 0 accepts C-style prefixes: "0x10" gives 16, "010" gives 8 and "16" gives 16. Bounds are
// inclusive, and value is left untouched on failure.
bool ToInt(const QString &text, int low, int high, int *value) {
    bool ok = false;
    const int number = text.toInt(&ok, 0);
    if (!ok || number < low || number > high)
        return false;
    *value = number;
    return true;
}

} // namespace

bool ParseHubSimArguments(const QStringList &arguments, HubSimOptions *options, QString *error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a Vorelix hub (units 16 to 20) over Modbus TCP on 127.0.0.1 and/or Modbus RTU."));
    parser.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"),
                                 QStringLiteral("Serve Modbus TCP on 127.0.0.1:PORT (0: any)."),
                                 QStringLiteral("PORT"));
    const QCommandLineOption rtu(QStringLiteral("rtu"),
                                 QStringLiteral("Serve Modbus RTU on a serial device."),
                                 QStringLiteral("DEVICE"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Delay every reply by MS."),
                                   QStringLiteral("MS"));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Drop every N-th reply."),
                                  QStringLiteral("N"));
    const QCommandLineOption exception(
        QStringLiteral("exception"), QStringLiteral("Answer requests touching ADDR with exception CODE (2)."),
        QStringLiteral("ADDR[:CODE]"));
    const QCommandLineOption closeAfter(QStringLiteral("close-after"),
                                        QStringLiteral("Close a TCP connection after N requests."),
                                        QStringLiteral("N"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Version registers 499..502."),
                                     QStringLiteral("V1,V2,V3,V4"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("Status word (register 510)."),
                                    QStringLiteral("N"));
    const QCommandLineOption name(
        QStringLiteral("name"), QStringLiteral("Unit name (15 characters at most)."), QStringLiteral("TEXT"));
    const QCommandLineOption lifetime(QStringLiteral("lifetime"),
                                      QStringLiteral("End by itself after SECONDS."),
                                      QStringLiteral("SECONDS"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral(
            "On RTU, send each reply byte as a serial line at N baud would (11 bits a byte, 8E1)."),
        QStringLiteral("N"));
    parser.addOptions({tcp, rtu, delay, drop, exception, closeAfter, version, status, name, lifetime, baud});
    // Fails on an unknown option or an option missing its value.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Help is returned as a false result with the help text in error, so the caller prints it and
    // stops as on any error.
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return false;
    }

    // An option that is not given keeps the field as it was; for example, tcpPort stays -1,
    // meaning no TCP.
    auto number = [&](const QCommandLineOption &option, int low, int high, int *value) {
        if (!parser.isSet(option))
            return true;
        if (ToInt(parser.value(option), low, high, value))
            return true;
        *error = QStringLiteral("--%1 wants a number from %2 to %3, not '%4'")
                     .arg(option.names().first())
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(option));
        return false;
    };
    // Read into an int first because the field is a quint16 and number() writes an int; the
    // existing status is the default.
    int statusWord = options->identity.status;
    // Checks stop at the first failure, whose message is returned. Baud starts at 300, so an
    // explicit --baud 0 is rejected; 0 exists only as the default meaning no pacing.
    if (!number(tcp, 0, 65535, &options->tcpPort) || !number(delay, 0, 3600000, &options->replyDelayMs) ||
        !number(drop, 0, 1000000, &options->dropEvery) ||
        !number(closeAfter, 0, 1000000, &options->closeAfter) || !number(status, 0, 65535, &statusWord) ||
        !number(lifetime, 0, 86400, &options->lifetimeSeconds) || !number(baud, 300, 1000000, &options->baud))
        return false;
    options->identity.status = static_cast<quint16>(statusWord);
    if (parser.isSet(rtu))
        options->rtuDevice = parser.value(rtu);
    if (parser.isSet(name))
        options->identity.unitName = parser.value(name).left(HubRegisters::UnitNameLength);

    // --exception may be given more than once, and rules are kept in the given order. For example,
    // "700:4" gives address 700 with code 4, "700" keeps code 2, and "1:2:3" is rejected.
    for (const QString &rule : parser.values(exception)) {
        const QStringList parts = rule.split(QLatin1Char(':'));
        HubSimOptions::ExceptionRule parsed;
        if (parts.size() > 2 || !ToInt(parts.first(), 0, 65535, &parsed.address) ||
            (parts.size() == 2 && !ToInt(parts.last(), 1, 255, &parsed.code))) {
            *error = QStringLiteral("--exception wants ADDR or ADDR:CODE, not '%1'").arg(rule);
            return false;
        }
        options->exceptions.append(parsed);
    }

    if (parser.isSet(version)) {
        const QStringList parts = parser.value(version).split(QLatin1Char(','));
        // Values accept -32768 to 65535 and are cast to 16 bits, so -1 is stored as 65535.
        int values[4] = {};
        // Exactly four comma-separated parts; "1,2,3" fails before any number is read.
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
            ok = ToInt(parts[i], -32768, 65535, &values[i]);
        if (!ok) {
            *error = QStringLiteral("--version wants four numbers, not '%1'").arg(parser.value(version));
            return false;
        }
        for (int i = 0; i < 4; ++i)
            options->identity.version[i] = static_cast<quint16>(values[i]);
    }

    // Checked last, after every option has been read, so the message only comes when nothing else
    // was wrong.
    if (options->tcpPort < 0 && options->rtuDevice.isEmpty()) {
        *error = QStringLiteral("Give --tcp PORT, --rtu DEVICE or both.");
        return false;
    }
    return true;
}
