#include "FuzzInput.h"
#include "catalogue/CalendarBotDatabase.h"

// The shared catalogue answers through its index; a copy of its rows in a list of its own is walked entry by
// entry. Both must agree on every input.
static bool sameMatch(const std::optional<CalendarBotMatch>& a, const std::optional<CalendarBotMatch>& b)
{
    return a.has_value() == b.has_value()
        && (!a || (a->signature.id == b->signature.id && a->confidence == b->confidence));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const CalendarBotDatabase& database = CalendarBotDatabase::shared();
    static const CalendarBotDatabase unindexed { CalendarBotDatabase::buildCalendarSignatures(),
        CalendarBotDatabase::buildGenericBotPrefixes() };

    const auto email = database.matchEmail(text);
    if (email)
        FUZZ_CHECK(email->confidence >= 50 && email->confidence <= 100);
    FUZZ_CHECK(sameMatch(email, unindexed.matchEmail(text)));

    if (const auto prefix = database.matchGenericPrefix(text))
        FUZZ_CHECK(database.genericBotPrefixes.contains(*prefix) && text.toLower().startsWith(*prefix));

    const auto name = database.matchDisplayName(text);
    if (name)
        FUZZ_CHECK(name->confidence == std::max<qint64>(name->signature.baseConfidence - 20, 40));
    FUZZ_CHECK(sameMatch(name, unindexed.matchDisplayName(text)));
    return 0;
}
