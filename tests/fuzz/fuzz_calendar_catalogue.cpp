#include "FuzzInput.h"
#include "catalogue/CalendarBotDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const CalendarBotDatabase& database = CalendarBotDatabase::shared();

    if (const auto match = database.matchEmail(text))
        FUZZ_CHECK(match->confidence >= 50 && match->confidence <= 100);
    if (const auto prefix = database.matchGenericPrefix(text))
        FUZZ_CHECK(database.genericBotPrefixes.contains(*prefix) && text.toLower().startsWith(*prefix));
    if (const auto match = database.matchDisplayName(text))
        FUZZ_CHECK(match->confidence == std::max<qint64>(match->signature.baseConfidence - 20, 40));
    return 0;
}
