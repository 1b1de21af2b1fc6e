#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// Time stamps are stored as local time without a zone, "yyyy-MM-ddTHH:mm:ss" plus a
// six-digit fraction that is left out when it is exactly zero. Text ordering of these
// values is time ordering, which the stores' ORDER BY clauses rely on.
QString to_db_time(const QDateTime& time);

// Accepts both stored forms, and any fraction of one to six digits; nothing when the
// text is not such a time stamp.
std::optional<QDateTime> parse_db_time(const QString& text);

QString db_now();

} // namespace korvane
