#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Turns fuzzer bytes into text: the first byte picks UTF-8 (with replacement of bad sequences) or raw UTF-16 code
// units, so that lone surrogates and NUL characters reach the code under test.
inline QString fuzzText(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const auto length = qsizetype(size - 1);
    if (data[0] & 1)
        return QString::fromUtf8(rest, length);
    return QString(reinterpret_cast<const QChar*>(rest), length / 2);
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
