#pragma once

// The first byte of a script fuzz input chooses how the rest is read (bit 0:
// raw UTF-16 code units, so that unpaired surrogates get in; else UTF-8) and
// the dialect (bits 1-2); the other bits are the target's own.

#include "script/frontend/Dialect.h"

#include <QString>

#include <cstddef>
#include <cstdint>

struct FuzzScriptInput {
    uint8_t mode = 0;
    QString text;
    const Script::Dialect* dialect = nullptr;

    FuzzScriptInput(const uint8_t* data, size_t size)
    {
        mode = data[0];
        ++data;
        --size;
        if (mode & 1)
            text = QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
        else
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
        static const Script::Dialect* const dialects[] = {
            &Script::Dialect::scientist(), &Script::Dialect::experiment(), &Script::Dialect::candidate(),
            &Script::Dialect::evaluation()};
        dialect = dialects[(mode >> 1) & 3];
    }
};
