#include "application/services/duplicate_detection_service.h"

#include "infrastructure/filesystem/delete_service.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/filesystem/hash_service.h"
#include "infrastructure/filesystem/image_probe.h"
#include "infrastructure/platform/file_status.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace korvane {
namespace {

QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// What is known of one file of the walk once it has been looked at.
struct Slot {
    enum class State { SKIPPED, PENDING, DONE };
    State state = State::SKIPPED;
    DuplicateFileEntry entry;
    bool needs_hash = false;
    bool needs_phash = false;
    bool hashed = false;
};

struct IdentityHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const
    {
        return std::hash<std::uint64_t>()(id.first * 1000003ULL ^ id.second);
    }
};

// Hashes the slots that need it on every core, while the calling thread follows the
// finished prefix in walk order (for progress and for a cancel that must stop at a clean
// position).
class HashPool final {
public:
    HashPool(std::vector<Slot>& slots, const std::vector<int>& work) : _slots(slots), _work(work) {}

    void start()
    {
        const int threads = std::max(1, std::min(QThread::idealThreadCount(), static_cast<int>(_work.size())));
        for (int i = 0; i < threads; ++i)
            _threads.emplace_back([this] { run(); });
    }

    // Blocks until the slot is done (or nothing more will be done).
    void wait_for(int position)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _done.wait(lock,
                   [&] { return _slots[static_cast<std::size_t>(position)].state == Slot::State::DONE || _stopped; });
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _stopped = true;
        }
        _next.store(_work.size());
        _done.notify_all();
    }

    void join()
    {
        for (std::thread& thread : _threads)
            thread.join();
        _threads.clear();
    }

    ~HashPool()
    {
        stop();
        join();
    }

private:
    void run()
    {
        while (true) {
            const std::size_t index = _next.fetch_add(1);
            if (index >= _work.size())
                return;
            Slot& slot = _slots[static_cast<std::size_t>(_work[index])];
            process(slot);
            {
                const std::lock_guard<std::mutex> lock(_mutex);
                slot.state = Slot::State::DONE;
            }
            _done.notify_all();
        }
    }

    static void process(Slot& slot)
    {
        // Any failure skips the file; what was recorded before it stays.
        try {
            if (slot.needs_hash) {
                slot.entry.hash = compute_file_hash(slot.entry.path);
                slot.hashed = true;
            }
            if (slot.needs_phash)
                slot.entry.phash = compute_perceptual_hash(slot.entry.path);
        } catch (...) {
            slot.hashed = false;
            slot.entry.phash.reset();
        }
    }

    std::vector<Slot>& _slots;
    const std::vector<int>& _work;
    std::vector<std::thread> _threads;
    std::atomic<std::size_t> _next{0};
    std::mutex _mutex;
    std::condition_variable _done;
    bool _stopped = false;
};

// Groups in first-met order, with one set of grouped paths shared by both passes.
QVector<DuplicateGroup> build_groups(const std::vector<Slot>& slots, int from, int to, bool use_perceptual)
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

    QSet<QString> grouped;
    QVector<DuplicateGroup> groups;
    const auto add_group = [&](const QVector<int>& positions, const QString& id, const QString& match_type,
                               const QString& category) {
        DuplicateGroup group;
        group.group_id = id;
        group.match_type = match_type;
        group.category = category;
        for (int position : positions) {
            group.files.append(slots[static_cast<std::size_t>(position)].entry);
            grouped.insert(group.files.last().path);
        }
        groups.append(group);
    };
    const auto touches_grouped = [&](const QVector<int>& positions) {
        return std::any_of(positions.begin(), positions.end(), [&](int position) {
            return grouped.contains(slots[static_cast<std::size_t>(position)].entry.path);
        });
    };

    for (const QString& hash : hash_order) {
        const QVector<int>& positions = by_hash[hash];
        if (positions.size() >= 2 && !touches_grouped(positions))
            add_group(positions, QStringLiteral("hash_") + hash.left(12), QStringLiteral("hash"),
                      slots[static_cast<std::size_t>(positions.first())].entry.category);
    }
    for (const QString& phash : phash_order) {
        const QVector<int>& positions = by_phash[phash];
        if (positions.size() >= 2 && !touches_grouped(positions))
            add_group(positions, QStringLiteral("phash_") + phash, QStringLiteral("perceptual_hash"),
                      QStringLiteral("images"));
    }
    return groups;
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
    const QStringList paths = scanner.collect(_source_roots, cancel_check);
    const int total = static_cast<int>(paths.size());
    const int first = std::clamp(resume_index, 0, total);
    const auto cancelled = [&cancel_check] { return cancel_check && cancel_check(); };

    // Look at every file first: size and identity decide which files need reading at all.
    std::vector<Slot> slots(static_cast<std::size_t>(total));
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, int, IdentityHash> seen;
    std::unordered_map<std::int64_t, int> size_count;
    const QString images = to_text(DuplicateFileCategory::IMAGES);
    for (int position = first; position < total; ++position) {
        if (cancelled())
            return {{}, first};
        const QString& path = paths.at(position);
        const auto status = platform::file_status(path);
        if (!status || !status->is_regular)
            continue;
        // The same file reached twice (nested sources, a link) is one file: never a
        // duplicate of itself.
        if (!seen.emplace(std::make_pair(status->device, status->file_id), position).second)
            continue;
        Slot& slot = slots[static_cast<std::size_t>(position)];
        slot.state = Slot::State::PENDING;
        const QFileInfo info(path);
        slot.entry.path = path;
        slot.entry.size = status->size;
        slot.entry.modified = status->modified;
        const auto category = category_for_path(path);
        slot.entry.category = category ? to_text(*category) : QStringLiteral("unknown");
        slot.entry.folder = info.absolutePath();
        slot.needs_phash = use_perceptual && slot.entry.category == images;
        ++size_count[status->size];
    }

    // A file whose size no other file shares cannot share its SHA-256 either.
    std::vector<int> work;
    for (int position = first; position < total; ++position) {
        Slot& slot = slots[static_cast<std::size_t>(position)];
        if (slot.state != Slot::State::PENDING)
            continue;
        slot.needs_hash = size_count[slot.entry.size] >= 2;
        if (slot.needs_hash || slot.needs_phash)
            work.push_back(position);
        else
            slot.state = Slot::State::DONE;
    }

    HashPool pool(slots, work);
    pool.start();
    int index = total;
    for (int position = first; position < total; ++position) {
        if (cancelled()) {
            index = position;
            break;
        }
        Slot& slot = slots[static_cast<std::size_t>(position)];
        if (progress_callback) {
            const QFileInfo info(paths.at(position));
            progress_callback(position + 1, total, info.fileName(), info.absolutePath());
        }
        // Whether a slot has work was settled before the pool started; its state is the
        // pool's to change, and is only read under the pool's lock.
        if (slot.needs_hash || slot.needs_phash)
            pool.wait_for(position);
    }
    pool.stop();
    pool.join();

    QVector<DuplicateGroup> groups = build_groups(slots, first, index, use_perceptual);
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

DuplicateDeleteResult DuplicateDetectionService::delete_paths(const QStringList& paths) const
{
    const RecycleResult result = delete_to_recycle_bin(paths);
    return {result.moved, result.failed, result.bytes_moved};
}

DuplicateDeleteResult DuplicateDetectionService::delete_all_duplicates(const QVector<DuplicateGroup>& groups,
                                                                       DuplicateKeepStrategy strategy) const
{
    QStringList paths;
    for (const DuplicateGroup& group : groups)
        paths.append(paths_to_delete_for_group(group, strategy));
    return delete_paths(paths);
}

} // namespace korvane
