/*
 * Carries one snapshot of a running job: percentages, file counts, byte sizes and timing, with
 * formatted forms of the saved sizes computed on request. Numbers start at zero, but the remaining
 * time starts absent, so unknown differs from zero seconds left.
 */
#pragma once

#include "domain/json_map.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

// The typed form of the core keys of a progress record.
struct JobProgress {
    double overall_percent = 0.0;
    double current_file_percent = 0.0;
    QString current_file_name;
    std::int64_t current_index = 0;
    std::int64_t total_files = 0;
    std::int64_t original_size = 0;
    std::int64_t new_size = 0;
    std::int64_t saved_size = 0;
    std::int64_t total_saved = 0;
    std::optional<double> eta_seconds;
    double elapsed_seconds = 0.0;
    double fps = 0.0;
    QString speed;
    QString message;
    JsonMap extra = empty_json_map();

    QString saved_size_human() const;
    QString total_saved_human() const;
};

} // namespace korvane
