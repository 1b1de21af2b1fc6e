#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace korvane {

// One planned move of a preview; `category` is the file organizer's folder label and
// stays empty for the image organizer.
struct OrganizeMove {
    QString source;
    QString destination;
    QString category;
};

// The file organizer's plan: file counts per label in order of first appearance.
struct FileOrganizePreview {
    QVector<QPair<QString, int>> categories;
    int total_files = 0;
    std::int64_t total_size = 0;
    QVector<OrganizeMove> moves;
};

// The image organizer's plan.
struct OrganizePreview {
    int total_files = 0;
    std::int64_t total_size = 0;
    QVector<OrganizeMove> moves;
};

// What an organize run did. `errors` holds one "{path}: {reason}" per file that could not
// be moved; `duration` is in seconds.
struct OrganizeRunResult {
    int processed = 0;
    std::int64_t bytes_moved = 0;
    QStringList errors;
    double duration = 0.0;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::FileOrganizePreview)
Q_DECLARE_METATYPE(korvane::OrganizePreview)
Q_DECLARE_METATYPE(korvane::OrganizeRunResult)
