#pragma once

#include "domain/ports/i_excluded_folders_repository.h"

#include <memory>

namespace korvane {

class DatabaseConnection;

// Folders the scanning tools leave out (excluded_folders table).
class ExcludedFoldersRepository final : public IExcludedFoldersRepository {
public:
    explicit ExcludedFoldersRepository(std::shared_ptr<DatabaseConnection> db);

    // Ascending text order.
    QStringList list_all() const override;
    // A folder already stored is kept once, silently.
    void add(const QString& folder_path) override;
    // Removes the row with exactly this text.
    void remove(const QString& folder_path) override;
    // A plain prefix test after turning backslashes into slashes and lower-casing both
    // sides: a stored C:\Data also excludes C:\Data2\file.txt, as the scanner does.
    bool is_excluded(const QString& path) const override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
