/*
 * Reads loosely typed JSON members as plain text and strips extensions from file names. text()
 * chains member() and text_of(), so a caller needs no type checks of its own.
 */
#include "infrastructure/ytdlp/record_text.h"

namespace korvane::record_text {

const nlohmann::json* member(const nlohmann::json& record, const char* key)
{
    if (!record.is_object())
        return nullptr;
    const auto found = record.find(key);
    if (found == record.end() || found->is_null())
        return nullptr;
    // Points into the caller's record, so it must not outlive it.
    return &*found;
}

QString text_of(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Tested before is_number(), which also accepts integers: the double form keeps six digits and
    // would write 1234567 as "1.23457e+06".
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return QString::number(value.get<double>());
    return {};
}

QString text(const nlohmann::json& record, const char* key)
{
    const nlohmann::json* value = member(record, key);
    return value ? text_of(*value) : QString();
}

QString without_last_extension(const QString& path)
{
    const auto is_separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    int name_start = path.size();
    while (name_start > 0 && !is_separator(path.at(name_start - 1)))
        --name_start;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= name_start)
        return path;
    // A name made only of leading dots and a word (".hidden") has no extension.
    int first_non_dot = name_start;
    while (first_non_dot < path.size() && path.at(first_non_dot) == QLatin1Char('.'))
        ++first_non_dot;
    // In "..a" the last dot is at 1 and the first other character at 2, so the name stays whole;
    // "..a.txt" becomes "..a".
    if (dot < first_non_dot)
        return path;
    return path.left(dot);
}

} // namespace korvane::record_text
