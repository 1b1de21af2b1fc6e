/*
 * Turns JSON values into display text by testing the type first and converting second. Where
 * time_text falls back to a dash, value_text has a text for the remaining types as well.
 */
#include "presentation/components/time_text.h"

#include <QLocale>

#include <cmath>

namespace korvane {

QString time_text(const JsonMap& seconds)
{
    if (seconds.is_null())
        return QStringLiteral("-");
    if (seconds.is_string()) {
        const QString text = QString::fromStdString(seconds.get<std::string>());
        return text.isEmpty() ? QStringLiteral("-") : text;
    }
    if (!seconds.is_number())
        return QStringLiteral("-");
    const double value = seconds.get<double>();
    // NaN and infinity have no integer value, and casting them below would be undefined behaviour.
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // The cast cuts the fraction: 3725.9 becomes 3725, shown as "1h 2m 5s".
    const auto total = static_cast<long long>(value);
    const long long hours = total / 3600;
    const long long minutes = (total % 3600) / 60;
    const long long secs = total % 60;
    if (hours != 0)
        return QStringLiteral("%1h %2m %3s").arg(hours).arg(minutes).arg(secs);
    // Reached only with zero hours; 3605 keeps its inner zero as "1h 0m 5s".
    if (minutes != 0)
        return QStringLiteral("%1m %2s").arg(minutes).arg(secs);
    return QStringLiteral("%1s").arg(secs);
}

QString value_text(const JsonMap& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<long long>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A whole float keeps one decimal, so 3.0 reads "3.0" and differs from the integer 3.
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(number, 'f', 1);
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.is_null())
        return QStringLiteral("None");
    return QString::fromStdString(value.dump());
}

} // namespace korvane
