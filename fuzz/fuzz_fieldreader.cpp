// The field reader on any bytes, asked for any sequence of field kinds.
#include "fuzz/FuzzSupport.h"
#include "common/FieldFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::world();
    if (size == 0)
        return 0;
    // The first byte picks the kinds to read, two bits each, cycling.
    const uint8_t kinds = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    common::FieldReader in = common::FieldReader::fromBytes(bytes, QStringLiteral("FUZZ.DAT"));
    try {
        for (int i = 0; i < 100000; ++i) {
            switch ((kinds >> ((i % 4) * 2)) & 3) {
            case 0: (void)in.readText(); break;
            case 1: (void)in.readInt16(); break;
            case 2: (void)in.readBool(); break;
            case 3: (void)common::untypedAsNumber(in.readUntyped()); (void)in.readInt32(); break;
            }
        }
    } catch (const common::FileError& e) {
        if (e.description().isEmpty())
            abort();
    }
    return 0;
}
