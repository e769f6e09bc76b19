#pragma once

#include "Mbaxp.h"

#include <QVector>
#include <ostream>

// A request as the hub sees it, recorded from the Modbus control as it is fired, compared whole and
// printed readably when a test fails.
struct Request {
    short handle, unit;
    int address;
    short quantity;
    int rate;
    QVector<quint16> values;
    bool operator==(const Request &o) const {
        return handle == o.handle && unit == o.unit && address == o.address && quantity == o.quantity &&
               rate == o.rate && values == o.values;
    }
};

inline Request Recorded(const MbaxpRequest &r) {
    return {r.handle, r.slaveId, r.address, r.quantity, r.updateRate, r.values};
}

inline void PrintTo(const Request &r, std::ostream *os) {
    *os << "{h " << r.handle << ", unit " << r.unit << ", @" << r.address << ", q " << r.quantity << ", "
        << r.rate << " ms";
    for (quint16 v : r.values)
        *os << ", " << static_cast<short>(v);
    *os << "}";
}
