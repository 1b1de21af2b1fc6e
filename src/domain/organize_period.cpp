/*
 * Converts organizer periods to and from stored text and picks the folder name for a month. The
 * name comes from a fixed table, indexed by dividing the zero-based month by the months in each
 * period.
 */
#include "domain/organize_period.h"

#include "domain/enum_text.h"

#include <array>

namespace korvane {
namespace {

constexpr EnumTextTable<OrganizePeriod, 4> PERIOD_TEXTS{{
    {OrganizePeriod::MONTH, "month"},
    {OrganizePeriod::THREE_MONTHS, "3_months"},
    {OrganizePeriod::SIX_MONTHS, "6_months"},
    {OrganizePeriod::YEAR_ONLY, "year_only"},
}};

// English on every system: folder names must not change with the user's language.
constexpr std::array<const char*, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 4> QUARTERS{"Jan-Mar", "Apr-Jun", "Jul-Sep", "Oct-Dec"};
constexpr std::array<const char*, 2> HALVES{"Jan-Jun", "Jul-Dec"};

} // namespace

QString to_text(OrganizePeriod period) { return enum_to_text(PERIOD_TEXTS, period); }

OrganizePeriod organize_period_from_text(const QString& text)
{
    return enum_from_text(PERIOD_TEXTS, text, "organize period");
}

QString period_folder_name(OrganizePeriod period, int month)
{
    // The clamp keeps the index from 0 to 11: month 0 counts as January, month 13 as December.
    const auto index = static_cast<std::size_t>(qBound(1, month, 12) - 1);
    switch (period) {
    case OrganizePeriod::THREE_MONTHS:
        // August is index 7, and 7 / 3 = 2 gives "Jul-Sep".
        return QString::fromLatin1(QUARTERS.at(index / 3));
    case OrganizePeriod::SIX_MONTHS:
        // August again: 7 / 6 = 1 gives "Jul-Dec".
        return QString::fromLatin1(HALVES.at(index / 6));
    case OrganizePeriod::YEAR_ONLY:
        return QString();
    case OrganizePeriod::MONTH:
        break;
    }
    return QString::fromLatin1(MONTHS.at(index));
}

} // namespace korvane
