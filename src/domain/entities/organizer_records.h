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
// `skipped` holds one "{path}: {reason}" per file left out of the plan (a link to
// nothing); sizes count a link itself, never its target.
struct FileOrganizePreview {
    QVector<QPair<QString, int>> categories;
    int total_files = 0;
    std::int64_t total_size = 0;
    QVector<OrganizeMove> moves;
    QStringList skipped;
};

// The image organizer's plan.
struct OrganizePreview {
    int total_files = 0;
    std::int64_t total_size = 0;
    QVector<OrganizeMove> moves;
    QStringList skipped;
};

// What an organize run did. `processed` and `bytes_moved` count the files that moved;
// `in_place` those already at their target, which stay. `errors` holds one
// "{path}: {reason}" per file that could not be moved, `skipped` one per file left alone
// on purpose (a link to nothing); `duration` is in seconds.
struct OrganizeRunResult {
    int processed = 0;
    int in_place = 0;
    std::int64_t bytes_moved = 0;
    QStringList errors;
    QStringList skipped;
    double duration = 0.0;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::FileOrganizePreview)
Q_DECLARE_METATYPE(korvane::OrganizePreview)
Q_DECLARE_METATYPE(korvane::OrganizeRunResult)
