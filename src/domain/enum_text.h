#pragma once

#include <QString>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {

// Every text-valued enumeration keeps one table of (member, stored text); these two
// templates turn it into the to_text / ..._from_text pair so no enumeration repeats
// the lookup loops.
template <typename E, std::size_t N>
using EnumTextTable = std::array<std::pair<E, const char*>, N>;

template <typename E, std::size_t N>
QString enum_to_text(const EnumTextTable<E, N>& table, E value)
{
    for (const auto& [member, text] : table) {
        if (member == value)
            return QString::fromLatin1(text);
    }
    throw std::logic_error("enumeration member without text");
}

template <typename E, std::size_t N>
E enum_from_text(const EnumTextTable<E, N>& table, const QString& text, const char* enum_name)
{
    for (const auto& [member, member_text] : table) {
        if (text == QLatin1String(member_text))
            return member;
    }
    throw std::invalid_argument(std::string("unknown ") + enum_name + " text: " + text.toStdString());
}

} // namespace korvane
