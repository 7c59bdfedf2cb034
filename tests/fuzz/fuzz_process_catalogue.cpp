#include "FuzzInput.h"
#include "catalogue/BotSignatureDatabase.h"

// The shared catalogue answers through its index; a copy of its rows in a list of its own is walked entry by
// entry. Both must agree on every input.
static bool sameMatch(const std::optional<BotSignatureMatch>& a, const std::optional<BotSignatureMatch>& b)
{
    return a.has_value() == b.has_value()
        && (!a || (a->signature.id == b->signature.id && a->confidence == b->confidence));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const BotSignatureDatabase& database = BotSignatureDatabase::shared();
    static const BotSignatureDatabase unindexed { BotSignatureDatabase::buildProcessSignatures() };

    const auto bundle = database.matchBundleIdentifier(text);
    if (bundle)
        FUZZ_CHECK(bundle->confidence >= 90 && bundle->confidence <= 100);
    FUZZ_CHECK(sameMatch(bundle, unindexed.matchBundleIdentifier(text)));

    const auto path = database.matchPath(text);
    if (path)
        FUZZ_CHECK(path->confidence == path->signature.baseConfidence);
    FUZZ_CHECK(sameMatch(path, unindexed.matchPath(text)));

    const auto name = BotSignatureDatabase::matchProcessName(text, database.signatures);
    if (name) {
        const qint64 base = name->signature.baseConfidence;
        FUZZ_CHECK(name->confidence == base || name->confidence == std::max<qint64>(base - 5, 50));
    }
    FUZZ_CHECK(sameMatch(name, BotSignatureDatabase::matchProcessName(text, unindexed.signatures)));
    return 0;
}
