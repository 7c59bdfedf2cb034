#include "FuzzInput.h"
#include "model/DetectionEvent.h"
#include "model/ObjectionRecord.h"

#include <QByteArray>

// Whatever decodes must encode to data that decodes again and then encodes to the same bytes.
template <typename Entry> static void checkRoundTrip(const QByteArray& input)
{
    const auto decoded = Entry::decode(input);
    if (!decoded)
        return;
    const QByteArray encoded = Entry::encode(*decoded);
    const auto again = Entry::decode(encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->size() == decoded->size());
    FUZZ_CHECK(Entry::encode(*again) == encoded);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRoundTrip<DetectionEvent>(input);
    checkRoundTrip<ObjectionRecord>(input);
    return 0;
}
