#pragma once

#include "HubModel.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the simulator is started: where it listens, which hub it plays and which faults it shows.
struct HubSimOptions {
    struct ExceptionRule {
        int address = 0;
        int code = 2;
    };

    int tcpPort = -1;                // -1: no TCP; 0: any free port (the one taken is printed)
    QString rtuDevice;               // empty: no RTU
    int replyDelayMs = 0;            // every reply waits this long
    int dropEvery = 0;               // every n-th reply is never sent (0: none)
    QList<ExceptionRule> exceptions; // requests touching the address get this exception
    int closeAfter = 0;              // a TCP connection is closed after this many requests (0: never)
    int baud = 0;                    // RTU replies leave at this many baud, 11 bits a byte (0: at once)
    int lifetimeSeconds = 0;         // the simulator ends by itself after this long (0: runs until stopped)
    HubIdentity identity;
};

// Reads the command line (the program name first). False with a message when an option is wrong or
// neither --tcp nor --rtu is given.
bool ParseHubSimArguments(const QStringList &arguments, HubSimOptions *options, QString *error);
