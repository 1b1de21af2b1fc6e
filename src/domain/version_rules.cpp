/*
 * Reads version texts into number sequences, compares two of them, and checks whether a text has
 * the form of a version. Parsing accepts any text, while the check is strict and does not trim, so
 * the two can disagree on the same input.
 */
#include "domain/version_rules.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace korvane {

std::vector<long long> parse_version(const QString& text)
{
    QString remainder = text.trimmed();
    int start = 0;
    while (start < remainder.size() && (remainder[start] == QLatin1Char('v') || remainder[start] == QLatin1Char('V')))
        ++start;
    remainder = remainder.mid(start);
    if (remainder.isEmpty())
        return {0};
    std::vector<long long> numbers;
    // Empty pieces are kept by split and read as 0, so "1..2" gives {1, 0, 2} and later numbers
    // keep their position.
    for (const QString& piece : remainder.split(QLatin1Char('.'))) {
        long long value = 0;
        for (const QChar character : piece) {
            if (character < QLatin1Char('0') || character > QLatin1Char('9'))
                break;
            // A version number beyond any real release saturates instead of overflowing.
            value = std::min(value * 10 + (character.unicode() - u'0'), 1'000'000'000'000LL);
        }
        numbers.push_back(value);
    }
    return numbers;
}

bool is_newer_version(const QString& latest, const QString& current)
{
    const std::vector<long long> latest_numbers = parse_version(latest);
    const std::vector<long long> current_numbers = parse_version(current);
    // The current version goes first because the comparison asks "is the first less than the
    // second". It is numeric, so 1.10 is newer than 1.9, and equal versions give false.
    return std::lexicographical_compare(current_numbers.begin(), current_numbers.end(), latest_numbers.begin(),
                                        latest_numbers.end());
}

bool is_version_text(const QString& text)
{
    static const QRegularExpression grammar(QRegularExpression::anchoredPattern(
        QStringLiteral("[vV]?[0-9]{1,9}(\\.[0-9]{1,9}){0,4}(-[A-Za-z0-9]{1,12}(\\.[A-Za-z0-9]{1,6})?)?")));
    // The grammar alone would allow up to 70 characters, so this limit does cut off some texts
    // that match it.
    constexpr int MAX_LENGTH = 40;
    return text.size() <= MAX_LENGTH && grammar.match(text).hasMatch();
}

} // namespace korvane
