#include "application/services/duplicate_keep_rules.h"

#include <cstdint>

namespace korvane {
namespace {

std::int64_t pixels(const DuplicateFileEntry& entry)
{
    return static_cast<std::int64_t>(entry.width.value_or(0)) * entry.height.value_or(0);
}

// -1 when `a` goes before `b`, 1 when after, 0 when the key does not tell them apart.
template <typename T>
int order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The rule as a list of keys, most important first: the first key that tells the two
// apart decides.
int compare(const DuplicateFileEntry& a, const DuplicateFileEntry& b, DuplicateKeepStrategy strategy, bool exact)
{
    switch (strategy) {
    case DuplicateKeepStrategy::OLDEST:
        return order(a.modified, b.modified);
    case DuplicateKeepStrategy::NEWEST:
        return order(b.modified, a.modified);
    case DuplicateKeepStrategy::LARGEST:
        return order(b.size, a.size);
    case DuplicateKeepStrategy::SMALLEST:
        return order(a.size, b.size);
    case DuplicateKeepStrategy::HIGHEST_RESOLUTION:
        return order(pixels(b), pixels(a));
    case DuplicateKeepStrategy::LOWEST_RESOLUTION:
        return order(pixels(a), pixels(b));
    case DuplicateKeepStrategy::SHORTEST_PATH:
        return order(a.path.size(), b.path.size());
    case DuplicateKeepStrategy::ORIGINAL_FOLDER:
        // Decided over the whole group in kept_path; entry against entry only the path
        // order is left.
        return order(a.path, b.path);
    case DuplicateKeepStrategy::BEST:
        break;
    }
    if (exact) {
        // Equal bytes: the first copy made is the original, wherever it lies.
        if (const int by_age = order(a.modified, b.modified))
            return by_age;
        return order(a.path.size(), b.path.size());
    }
    // Look-alikes differ in what they hold: never keep a lesser picture over a better one.
    if (const int by_pixels = order(pixels(b), pixels(a)))
        return by_pixels;
    if (const int by_size = order(b.size, a.size))
        return by_size;
    return order(a.modified, b.modified);
}

} // namespace

bool keeps_rather(const DuplicateFileEntry& candidate, const DuplicateFileEntry& incumbent,
                  DuplicateKeepStrategy strategy, bool exact)
{
    return compare(candidate, incumbent, strategy, exact) < 0;
}

QString kept_path(const DuplicateGroup& group, DuplicateKeepStrategy strategy, const QStringList& source_roots)
{
    if (group.files.isEmpty())
        return QString();
    if (strategy == DuplicateKeepStrategy::ORIGINAL_FOLDER) {
        for (const QString& root : source_roots) {
            const QString prefix = root.toLower();
            for (const DuplicateFileEntry& entry : group.files) {
                if (entry.path.toLower().startsWith(prefix))
                    return entry.path;
            }
        }
    }
    const DuplicateFileEntry* best = &group.files.first();
    for (const DuplicateFileEntry& entry : group.files) {
        if (keeps_rather(entry, *best, strategy, group.is_exact()))
            best = &entry;
    }
    return best->path;
}

QStringList duplicates_to_select(const QVector<DuplicateGroup>& groups, DuplicateKeepStrategy strategy,
                                 bool include_lookalikes, const QStringList& source_roots)
{
    QStringList selected;
    QSet<QString> seen;
    for (const DuplicateGroup& group : groups) {
        if (!group.is_exact() && !include_lookalikes)
            continue;
        const QString keep = kept_path(group, strategy, source_roots);
        for (const DuplicateFileEntry& entry : group.files) {
            if (entry.path != keep && !seen.contains(entry.path)) {
                seen.insert(entry.path);
                selected.append(entry.path);
            }
        }
    }
    return selected;
}

} // namespace korvane
