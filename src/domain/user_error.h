#pragma once

#include <QString>

#include <stdexcept>

namespace korvane {

// An error whose text is meant for the user as it stands; pages show what() unchanged.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& text) : std::runtime_error(text.toStdString()) {}
    explicit UserError(const std::string& text) : std::runtime_error(text) {}
    QString text() const { return QString::fromStdString(what()); }
};

} // namespace korvane
