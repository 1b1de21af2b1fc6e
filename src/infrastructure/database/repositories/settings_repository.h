#pragma once

#include "domain/ports/i_settings_repository.h"

#include <memory>

namespace korvane {

class DatabaseConnection;

// Keeps AppSettings as one text row per field in the settings table.
class SettingsRepository final : public ISettingsRepository {
public:
    explicit SettingsRepository(std::shared_ptr<DatabaseConnection> db);

    // A complete record: absent keys, and stored texts that do not parse, take the
    // field's default. Rows with other keys are ignored.
    AppSettings get() const override;

    // Writes every stored field in one transaction; rows with other keys stay.
    void save(const AppSettings& settings) override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
