#include "FuzzInput.h"
#include "catalogue/BotSignatureDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const BotSignatureDatabase& database = BotSignatureDatabase::shared();

    if (const auto match = database.matchBundleIdentifier(text))
        FUZZ_CHECK(match->confidence >= 90 && match->confidence <= 100);
    if (const auto match = database.matchPath(text))
        FUZZ_CHECK(match->confidence == match->signature.baseConfidence);
    if (const auto match = BotSignatureDatabase::matchProcessName(text, database.signatures)) {
        const qint64 base = match->signature.baseConfidence;
        FUZZ_CHECK(match->confidence == base || match->confidence == std::max<qint64>(base - 5, 50));
    }
    return 0;
}
