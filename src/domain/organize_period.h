#pragma once

#include <QString>

namespace korvane {

// How the image organizer splits a year folder.
enum class OrganizePeriod { MONTH, THREE_MONTHS, SIX_MONTHS, YEAR_ONLY };

QString to_text(OrganizePeriod period);
// Throws std::invalid_argument for a text that names no period.
OrganizePeriod organize_period_from_text(const QString& text);

// The folder under the year for a month from 1 to 12 ("Aug", "Jul-Sep", "Jul-Dec"); empty
// for YEAR_ONLY, whose files go straight into the year folder. A month out of range counts
// as the nearest valid one.
QString period_folder_name(OrganizePeriod period, int month);

} // namespace korvane
