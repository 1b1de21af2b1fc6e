#include "application/services/duplicate_detection_service.h"

#include "infrastructure/concurrency/ordered_parallel_map.h"
#include "infrastructure/filesystem/delete_service.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/hashing/hash_service.h"
#include "infrastructure/hashing/same_content_sets.h"
#include "infrastructure/images/image_probe.h"
#include "infrastructure/platform/file_status.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace korvane {
namespace {

QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The walk gives absolute paths with '/' separators; splitting them here saves a
// QFileInfo per file, which a scan of many small files notices.
int last_separator(const QString& path) { return path.lastIndexOf(QLatin1Char('/')); }

QString folder_of(const QString& path)
{
    const int separator = last_separator(path);
    if (separator < 0)
        return QFileInfo(path).absolutePath();
    // "/file" and "C:/file" sit in a root, which keeps its separator.
    const bool in_root = separator == 0 || (separator == 2 && path.at(1) == QLatin1Char(':'));
    return path.left(in_root ? separator + 1 : separator);
}

// What is known of one file of the walk once it has been looked at.
struct Slot {
    enum class State { SKIPPED, PENDING, DONE };
    State state = State::SKIPPED;
    // Only what every file needs; the texts a group shows are filled in for the files
    // that end up in one (`entry_of`).
    DuplicateFileEntry entry;
    std::optional<DuplicateFileCategory> category;
    std::uint64_t file_id = 0;
    bool needs_phash = false;
    bool hashed = false;
};

// A file of the walk by the file system's identity, and where the walk met it.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    int position = 0;

    bool operator<(const Identity& other) const
    {
        return std::tie(device, file_id, position) < std::tie(other.device, other.file_id, other.position);
    }
};

// Files of one size, which only among themselves can have the same content.
struct SizeSet {
    std::int64_t size = 0;
    std::vector<int> positions;
    std::vector<ContentCandidate> candidates;
};

// Files found byte for byte the same, and the SHA-256 they all have.
struct ContentGroup {
    std::int64_t size = 0;
    std::vector<int> positions;
    QStringList paths;
    QString hash;
};

// Which files of a few size sets share their content, and its SHA-256, taken while the
// files were compared: a file in no group is never hashed.
std::vector<ContentGroup> confirm(const std::vector<const SizeSet*>& batch)
{
    std::vector<ContentGroup> groups;
    for (const SizeSet* set : batch) {
        for (ContentSet& content : same_content_sets(set->candidates, set->size)) {
            ContentGroup group;
            group.size = set->size;
            for (int member : content.members) {
                group.positions.push_back(set->positions[static_cast<std::size_t>(member)]);
                group.paths.append(set->candidates[static_cast<std::size_t>(member)].path);
            }
            group.hash = std::move(content.sha256);
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

// Exact copies are what a duplicate scan mostly finds, and decoding a picture costs far
// more than reading it: the perceptual hash is computed once per content. Files with the
// same SHA-256 and the same extension get the same decoder and the same pixels, so they
// share the first copy's answer (a copy that comes while the first is still being decoded
// waits for it rather than decoding it again). Any thread.
class PerceptualHashes final {
public:
    std::optional<QString> of(const Slot& slot)
    {
        if (!slot.hashed)
            return compute_perceptual_hash(slot.entry.path);
        const QString key = slot.entry.hash + QLatin1Char('.') + QFileInfo(slot.entry.path).suffix().toLower();
        std::promise<std::optional<QString>> promise;
        std::shared_future<std::optional<QString>> answer;
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            auto entry = _by_content.find(key);
            if (entry == _by_content.end()) {
                entry = _by_content.insert(key, promise.get_future().share());
                first = true;
            }
            answer = entry.value();
        }
        if (!first)
            return answer.get();
        try {
            std::optional<QString> phash = compute_perceptual_hash(slot.entry.path);
            promise.set_value(phash);
            return phash;
        } catch (...) {
            promise.set_exception(std::current_exception());
            throw;
        }
    }

private:
    std::mutex _mutex;
    QHash<QString, std::shared_future<std::optional<QString>>> _by_content;
};

QString category_text(const std::optional<DuplicateFileCategory>& category)
{
    return category ? to_text(*category) : QStringLiteral("unknown");
}

DuplicateFileEntry entry_of(const Slot& slot)
{
    DuplicateFileEntry entry = slot.entry;
    entry.category = category_text(slot.category);
    entry.folder = folder_of(entry.path);
    return entry;
}

// Groups in first-met order, with one record of grouped files shared by both passes.
QVector<DuplicateGroup> build_groups(const std::deque<Slot>& slots, int from, int to, bool use_perceptual)
{
    QVector<QString> hash_order;
    QHash<QString, QVector<int>> by_hash;
    QVector<QString> phash_order;
    QHash<QString, QVector<int>> by_phash;
    for (int position = from; position < to; ++position) {
        const Slot& slot = slots[static_cast<std::size_t>(position)];
        if (slot.state != Slot::State::DONE)
            continue;
        if (slot.hashed) {
            auto& list = by_hash[slot.entry.hash];
            if (list.isEmpty())
                hash_order.append(slot.entry.hash);
            list.append(position);
        }
        if (use_perceptual && slot.entry.phash) {
            auto& list = by_phash[*slot.entry.phash];
            if (list.isEmpty())
                phash_order.append(*slot.entry.phash);
            list.append(position);
        }
    }

    // By position: the walk's repeats of a file were left out, so a position stands for
    // one path and one file.
    std::vector<bool> grouped(static_cast<std::size_t>(std::max(to, 0)), false);
    QVector<DuplicateGroup> groups;
    const auto add_group = [&](const QVector<int>& positions, const QString& id, const QString& match_type,
                               const QString& category) {
        DuplicateGroup group;
        group.group_id = id;
        group.match_type = match_type;
        group.category = category;
        for (int position : positions) {
            group.files.append(entry_of(slots[static_cast<std::size_t>(position)]));
            grouped[static_cast<std::size_t>(position)] = true;
        }
        groups.append(group);
    };
    const auto touches_grouped = [&](const QVector<int>& positions) {
        return std::any_of(positions.begin(), positions.end(),
                           [&](int position) { return grouped[static_cast<std::size_t>(position)]; });
    };

    for (const QString& hash : hash_order) {
        const QVector<int>& positions = by_hash[hash];
        if (positions.size() >= 2 && !touches_grouped(positions))
            add_group(positions, QStringLiteral("hash_") + hash.left(12), QStringLiteral("hash"),
                      category_text(slots[static_cast<std::size_t>(positions.first())].category));
    }
    for (const QString& phash : phash_order) {
        const QVector<int>& positions = by_phash[phash];
        if (positions.size() >= 2 && !touches_grouped(positions))
            add_group(positions, QStringLiteral("phash_") + phash, QStringLiteral("perceptual_hash"),
                      QStringLiteral("images"));
    }
    return groups;
}

// A picture in a perceptual group shows its SHA-256 when another file had its size (the
// files the exact match compares), like the members of an exact group; one that matched
// no other file's content has it computed only now, for the few that look alike.
void hash_pictures_of_shared_sizes(QVector<DuplicateGroup>& groups, const std::unordered_set<std::int64_t>& sizes)
{
    for (DuplicateGroup& group : groups) {
        if (group.match_type != QLatin1String("perceptual_hash"))
            continue;
        for (DuplicateFileEntry& entry : group.files) {
            if (!entry.hash.isEmpty() || sizes.count(entry.size) == 0)
                continue;
            // Gone since it was decoded: the group still shows it, without a digest.
            try {
                entry.hash = compute_file_hash(entry.path);
            } catch (const std::exception&) {
            }
        }
    }
}

// The pixel size is only ever read for the keep strategies, so only grouped images pay
// for opening their header.
void fill_resolutions(QVector<DuplicateGroup>& groups)
{
    const QString images = to_text(DuplicateFileCategory::IMAGES);
    for (DuplicateGroup& group : groups) {
        for (DuplicateFileEntry& entry : group.files) {
            if (entry.category != images)
                continue;
            const auto [width, height] = get_image_resolution(entry.path);
            entry.width = width;
            entry.height = height;
        }
    }
}

std::int64_t pixels(const DuplicateFileEntry& entry)
{
    return static_cast<std::int64_t>(entry.width.value_or(0)) * entry.height.value_or(0);
}

// The first entry for which `better(candidate, best)` never held: ties keep the earlier.
template <typename Better>
const DuplicateFileEntry& first_best(const DuplicateGroup& group, Better better)
{
    const DuplicateFileEntry* best = &group.files.first();
    for (const DuplicateFileEntry& entry : group.files) {
        if (better(entry, *best))
            best = &entry;
    }
    return *best;
}

} // namespace

DuplicateDetectionService::DuplicateDetectionService(QStringList excluded_folders, const QStringList& source_roots)
    : _excluded_folders(std::move(excluded_folders))
{
    for (const QString& root : source_roots)
        _source_roots.append(resolved(root));
}

DuplicateScanResult DuplicateDetectionService::find_duplicates(const QStringList& sources,
                                                               const QVector<DuplicateFileCategory>& categories,
                                                               bool use_perceptual, int resume_index,
                                                               const ProgressCallback& progress_callback,
                                                               const std::function<bool()>& cancel_check)
{
    if (categories.isEmpty())
        return {};
    _source_roots.clear();
    for (const QString& source : sources)
        _source_roots.append(resolved(source));

    const FileScanner scanner(_excluded_folders, extensions_for_categories(categories));
    const int first = std::max(resume_index, 0);
    const auto cancelled = [&cancel_check] { return cancel_check && cancel_check(); };

    // Folders are read on every core: a walk of many small folders waits on the system
    // more than on anything else.
    const int threads = std::max(1, QThread::idealThreadCount());
    std::deque<Slot> slots;
    scanner.scan(
        _source_roots, [&slots](const QString& path) { slots.emplace_back().entry.path = path; }, cancel_check,
        threads);
    const int total = static_cast<int>(slots.size());
    const int start = std::min(first, total);
    if (cancelled())
        return {{}, start};

    // Each file's status is a system call and a walk of its path in the kernel: the helpers
    // share them, a block of files each, and the slots are filled here in walk order.
    // Helpers only read the slots' paths and hashes; every slot is written on this thread.
    // A few tasks ahead per thread: enough to keep reading while one waits on the disk.
    const int window = threads * 4;
    constexpr int STATUS_BLOCK = 512;
    // Flat lists, sorted once every status is known: a scan of many small files spends more
    // on a hash node and a vector per file than on sorting them all.
    std::vector<Identity> identities;
    std::atomic<bool> looking_stopped{false};
    OrderedParallelMap<std::vector<std::optional<platform::FileStatus>>>::run(
        0, (total - start + STATUS_BLOCK - 1) / STATUS_BLOCK, {threads, window},
        [&](int block) {
            std::vector<std::optional<platform::FileStatus>> statuses;
            const int from = start + block * STATUS_BLOCK;
            for (int position = from; position < std::min(from + STATUS_BLOCK, total); ++position)
                statuses.push_back(platform::file_status(slots[static_cast<std::size_t>(position)].entry.path));
            return statuses;
        },
        [&](int block, std::vector<std::optional<platform::FileStatus>>&& statuses) {
            int position = start + block * STATUS_BLOCK;
            for (const std::optional<platform::FileStatus>& status : statuses) {
                Slot& slot = slots[static_cast<std::size_t>(position)];
                if (status && status->is_regular) {
                    identities.push_back({status->device, status->file_id, position});
                    slot.state = Slot::State::PENDING;
                    slot.entry.size = status->size;
                    slot.entry.modified = status->modified;
                    slot.file_id = status->file_id;
                    slot.category = category_for_path(slot.entry.path);
                    slot.needs_phash = use_perceptual && slot.category == DuplicateFileCategory::IMAGES;
                }
                ++position;
            }
            looking_stopped = cancelled();
        },
        [&looking_stopped] { return looking_stopped.load(); });
    if (cancelled())
        return {{}, start};

    // The same file reached twice (nested sources, a link) is one file, met first where
    // the walk first reached it: never a duplicate of itself.
    std::sort(identities.begin(), identities.end());
    std::vector<std::pair<std::int64_t, int>> by_size;
    by_size.reserve(identities.size());
    for (std::size_t i = 0; i < identities.size(); ++i) {
        const Identity& identity = identities[i];
        Slot& slot = slots[static_cast<std::size_t>(identity.position)];
        if (i > 0 && identities[i - 1].device == identity.device && identities[i - 1].file_id == identity.file_id) {
            Slot skipped;
            skipped.entry.path = std::move(slot.entry.path);
            slot = std::move(skipped);
            continue;
        }
        by_size.emplace_back(slot.entry.size, identity.position);
    }
    identities = {};
    std::sort(by_size.begin(), by_size.end());

    // A file whose size no other file shares cannot share its content either: it is never
    // read for the exact match. The sets go in the order of their first file, which the
    // follower below waits for in walk order.
    std::vector<SizeSet> sets;
    for (std::size_t begin = 0; begin < by_size.size();) {
        std::size_t end = begin + 1;
        while (end < by_size.size() && by_size[end].first == by_size[begin].first)
            ++end;
        if (end - begin >= 2) {
            SizeSet& set = sets.emplace_back();
            set.size = by_size[begin].first;
            for (std::size_t k = begin; k < end; ++k) {
                const int position = by_size[k].second;
                const Slot& slot = slots[static_cast<std::size_t>(position)];
                set.positions.push_back(position);
                set.candidates.push_back({slot.entry.path, slot.file_id});
            }
        }
        begin = end;
    }
    by_size = {};
    std::unordered_set<std::int64_t> shared_sizes;
    for (const SizeSet& set : sets)
        shared_sizes.insert(set.size);
    std::sort(sets.begin(), sets.end(),
              [](const SizeSet& a, const SizeSet& b) { return a.positions.front() < b.positions.front(); });
    // Many sets per task: most hold two small files, and one task each would cost more in
    // handing over than in reading.
    constexpr std::size_t SETS_PER_TASK = 32;
    std::vector<std::vector<const SizeSet*>> tasks;
    std::vector<bool> in_a_set(static_cast<std::size_t>(total), false);
    for (const SizeSet& set : sets) {
        if (tasks.empty() || tasks.back().size() == SETS_PER_TASK)
            tasks.emplace_back();
        tasks.back().push_back(&set);
        for (int position : set.positions)
            in_a_set[static_cast<std::size_t>(position)] = true;
    }
    for (int position = start; position < total; ++position) {
        Slot& slot = slots[static_cast<std::size_t>(position)];
        if (slot.state == Slot::State::PENDING && !slot.needs_phash && !in_a_set[static_cast<std::size_t>(position)])
            slot.state = Slot::State::DONE;
    }

    // The follower: on this thread, in walk order, it reports each file once what it needs
    // is known, and stops at a clean position on a cancel (the resume index).
    int cursor = start;
    bool stopped = false;
    QString folder_text;
    int folder_end = -1;
    const auto follow = [&] {
        while (!stopped && cursor < total) {
            const Slot& slot = slots[static_cast<std::size_t>(cursor)];
            if (slot.state == Slot::State::PENDING)
                return;
            if (cancelled()) {
                stopped = true;
                return;
            }
            if (progress_callback) {
                // Files of one folder come one after another: their folder text is made once.
                const QString& path = slot.entry.path;
                const int separator = last_separator(path);
                if (separator != folder_end || !path.startsWith(folder_text.leftRef(separator)))
                    folder_text = folder_of(path);
                folder_end = separator;
                progress_callback(cursor + 1, total, path.mid(separator + 1), folder_text);
            }
            ++cursor;
        }
    };
    follow();

    std::atomic<bool> stopping{stopped};
    const auto should_stop = [&stopping] { return stopping.load(); };
    // Sets are handed on in walk order, and one task of large files can take far longer than
    // the tasks after it: a short lead would leave the other helpers waiting behind it
    // (about 4 % of a scan of small files). What a task returns is a few group lists, so a
    // long lead holds little memory.
    const int compare_window = threads * 64;
    OrderedParallelMap<std::vector<ContentGroup>>::run(
        0, static_cast<int>(tasks.size()), {threads, compare_window},
        [&tasks](int task) { return confirm(tasks[static_cast<std::size_t>(task)]); },
        [&](int task, std::vector<ContentGroup>&& groups) {
            for (const ContentGroup& group : groups) {
                if (group.hash.isEmpty())
                    continue;
                for (int position : group.positions) {
                    Slot& slot = slots[static_cast<std::size_t>(position)];
                    slot.entry.hash = group.hash;
                    slot.hashed = true;
                }
            }
            for (const SizeSet* set : tasks[static_cast<std::size_t>(task)]) {
                for (int position : set->positions) {
                    Slot& slot = slots[static_cast<std::size_t>(position)];
                    if (!slot.needs_phash)
                        slot.state = Slot::State::DONE;
                }
            }
            follow();
            stopping = stopped;
        },
        should_stop);

    // Pictures are decoded once every exact group is known, so that copies share one
    // decoding.
    std::vector<int> pictures;
    for (int position = start; position < total && !stopped; ++position) {
        if (slots[static_cast<std::size_t>(position)].needs_phash)
            pictures.push_back(position);
    }
    PerceptualHashes perceptual;
    OrderedParallelMap<std::optional<QString>>::run(
        0, static_cast<int>(pictures.size()), {threads, window},
        [&](int index) -> std::optional<QString> {
            // A picture that cannot be decoded simply has no perceptual hash.
            try {
                return perceptual.of(slots[static_cast<std::size_t>(pictures[static_cast<std::size_t>(index)])]);
            } catch (...) {
                return std::nullopt;
            }
        },
        [&](int index, std::optional<QString>&& phash) {
            Slot& slot = slots[static_cast<std::size_t>(pictures[static_cast<std::size_t>(index)])];
            slot.entry.phash = std::move(phash);
            slot.state = Slot::State::DONE;
            follow();
            stopping = stopped;
        },
        should_stop);
    follow();
    const int index = cursor;

    QVector<DuplicateGroup> groups = build_groups(slots, start, index, use_perceptual);
    hash_pictures_of_shared_sizes(groups, shared_sizes);
    fill_resolutions(groups);
    return {groups, index};
}

QString DuplicateDetectionService::select_keep_file(const DuplicateGroup& group, DuplicateKeepStrategy strategy) const
{
    if (group.files.isEmpty())
        return QString();
    using Entry = DuplicateFileEntry;
    switch (strategy) {
    case DuplicateKeepStrategy::OLDEST:
        return first_best(group, [](const Entry& a, const Entry& b) { return a.modified < b.modified; }).path;
    case DuplicateKeepStrategy::NEWEST:
        return first_best(group, [](const Entry& a, const Entry& b) { return a.modified > b.modified; }).path;
    case DuplicateKeepStrategy::LARGEST:
        return first_best(group, [](const Entry& a, const Entry& b) { return a.size > b.size; }).path;
    case DuplicateKeepStrategy::SMALLEST:
        return first_best(group, [](const Entry& a, const Entry& b) { return a.size < b.size; }).path;
    case DuplicateKeepStrategy::HIGHEST_RESOLUTION:
        return first_best(group, [](const Entry& a, const Entry& b) { return pixels(a) > pixels(b); }).path;
    case DuplicateKeepStrategy::LOWEST_RESOLUTION:
        return first_best(group, [](const Entry& a, const Entry& b) { return pixels(a) < pixels(b); }).path;
    case DuplicateKeepStrategy::ORIGINAL_FOLDER:
        for (const QString& root : _source_roots) {
            const QString prefix = root.toLower();
            for (const Entry& entry : group.files) {
                if (entry.path.toLower().startsWith(prefix))
                    return entry.path;
            }
        }
        return first_best(group, [](const Entry& a, const Entry& b) { return a.path < b.path; }).path;
    }
    return group.files.first().path;
}

QStringList DuplicateDetectionService::paths_to_delete_for_group(const DuplicateGroup& group,
                                                                 DuplicateKeepStrategy strategy) const
{
    const QString keep = select_keep_file(group, strategy);
    QStringList paths;
    for (const DuplicateFileEntry& entry : group.files) {
        if (entry.path != keep)
            paths.append(entry.path);
    }
    return paths;
}

DuplicateDeleteResult DuplicateDetectionService::delete_paths(const QStringList& paths, const RecycleStep& step) const
{
    const RecycleResult result = delete_to_recycle_bin(paths, step);
    return {result.moved, result.failed, result.bytes_moved, result.failures, result.stopped};
}

DuplicateDeleteResult DuplicateDetectionService::delete_all_duplicates(const QVector<DuplicateGroup>& groups,
                                                                       DuplicateKeepStrategy strategy,
                                                                       const RecycleStep& step) const
{
    QStringList paths;
    for (const DuplicateGroup& group : groups)
        paths.append(paths_to_delete_for_group(group, strategy));
    return delete_paths(paths, step);
}

} // namespace korvane
