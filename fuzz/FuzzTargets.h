#pragma once

#include <cstddef>
#include <cstdint>

// Entry points of the fuzz targets. Each takes any bytes at all; a crash, a sanitizer report or a broken
// promise (FuzzCheck) is a finding. The same functions replay the kept corpora in the ordinary tests.
void FuzzIniFile(const uint8_t *data, size_t size);
void FuzzTextFile(const uint8_t *data, size_t size);
void FuzzModbusReply(const uint8_t *data, size_t size);
void FuzzDecoders(const uint8_t *data, size_t size);
void FuzzMbapLink(const uint8_t *data, size_t size);
void FuzzSettingsFile(const uint8_t *data, size_t size);

// A promise of the code under test that the input broke: reported, then the run ends.
void FuzzCheck(bool holds, const char *promise);

// Takes bytes off the front of the input, zero once it is used up.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    size_t left() const { return size - at; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>((byte() << 8) | byte()); }
    const uint8_t *take(size_t count) {
        const uint8_t *from = data + at;
        at += count < left() ? count : left();
        return from;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};
