#include "application/services/duplicate_detection_service.h"

#include "infrastructure/filesystem/delete_service.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/hashing/hash_service.h"
#include "infrastructure/hashing/interleaved_file_hasher.h"
#include "infrastructure/images/image_probe.h"
#include "infrastructure/platform/file_status.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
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

// Hashes slots on every core as soon as the walk shows they need it, so reading starts
// while the walk is still going; the calling thread then follows the finished prefix in
// walk order (for progress, and for a cancel that must stop at a clean position).
// Workers only ever see slots through the pointers handed to `submit`.
class HashPool final {
public:
    HashPool()
    {
        const int threads = std::max(1, QThread::idealThreadCount());
        for (int i = 0; i < threads; ++i)
            _threads.emplace_back([this] { run(); });
    }

    ~HashPool()
    {
        stop();
        join();
    }

    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    void submit(Slot* slot)
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _queue.push_back(slot);
        }
        _work_ready.notify_one();
    }

    // Also for slots that need no reading at all.
    void mark_done(const std::vector<Slot*>& slots)
    {
        bool awaited = false;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            for (Slot* slot : slots) {
                slot->state = Slot::State::DONE;
                awaited = awaited || slot == _awaited;
            }
        }
        // Only the slot the follower waits for is worth waking it: most finish before
        // it gets there.
        if (awaited)
            _done.notify_all();
    }

    // No more submissions: the workers end once the queue is empty.
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _closed = true;
        }
        _work_ready.notify_all();
    }

    // Blocks until the slot is done (or nothing more will be done).
    void wait_for(const Slot& slot)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _awaited = &slot;
        _done.wait(lock, [&] { return slot.state == Slot::State::DONE || _stopped; });
        _awaited = nullptr;
    }

    // Drops the work not yet done; a file being read is left at its next chunk.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _stopped = true;
            _queue.clear();
        }
        _work_ready.notify_all();
        _done.notify_all();
    }

    void join()
    {
        for (std::thread& thread : _threads)
            thread.join();
        _threads.clear();
    }

private:
    void run()
    {
        // Files that need only their SHA-256 are hashed several at a time, side by side;
        // a picture that also needs its perceptual hash is read on its own.
        InterleavedFileHasher hasher;
        std::vector<std::pair<std::size_t, Slot*>> held;
        std::size_t next_key = 0;
        while (true) {
            Slot* picture = nullptr;
            std::vector<Slot*> taken;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                if (held.empty())
                    _work_ready.wait(lock, [&] { return !_queue.empty() || _closed || _stopped; });
                // Once stopped nobody reads what is still held, so it is dropped.
                if (_stopped || (held.empty() && _queue.empty()))
                    return;
                while (static_cast<int>(held.size() + taken.size()) < hasher.capacity() && !_queue.empty()
                       && !_queue.front()->needs_phash) {
                    taken.push_back(_queue.front());
                    _queue.pop_front();
                }
                if (held.empty() && taken.empty()) {
                    picture = _queue.front();
                    _queue.pop_front();
                }
            }
            if (picture) {
                process(*picture);
                mark_done({picture});
                continue;
            }
            for (Slot* slot : taken) {
                hasher.add(next_key, slot->entry.path);
                held.emplace_back(next_key++, slot);
            }
            std::vector<Slot*> finished;
            for (InterleavedFileHasher::Result& result : hasher.step()) {
                const auto entry =
                    std::find_if(held.begin(), held.end(), [&](const auto& item) { return item.first == result.key; });
                Slot* slot = entry->second;
                held.erase(entry);
                // A file that cannot be read is skipped, as one that vanished.
                slot->hashed = result.hash.has_value();
                if (slot->hashed)
                    slot->entry.hash = *result.hash;
                finished.push_back(slot);
            }
            if (!finished.empty())
                mark_done(finished);
        }
    }

    void process(Slot& slot)
    {
        // Any failure skips the file; what was recorded before it stays.
        try {
            if (slot.needs_hash) {
                slot.entry.hash = compute_file_hash(slot.entry.path);
                slot.hashed = true;
            }
            if (slot.needs_phash)
                slot.entry.phash =
                    slot.hashed ? perceptual_hash_by_content(slot) : compute_perceptual_hash(slot.entry.path);
        } catch (...) {
            slot.hashed = false;
            slot.entry.phash.reset();
        }
    }

    // Exact copies are what a duplicate scan mostly finds, and decoding a picture costs
    // far more than reading it: the perceptual hash is computed once per content. Files
    // with the same SHA-256 and the same extension get the same decoder and the same
    // pixels, so they share the first copy's answer (a copy that comes while the first
    // is still being decoded waits for it rather than decoding it again).
    std::optional<QString> perceptual_hash_by_content(const Slot& slot)
    {
        const QString key = slot.entry.hash + QLatin1Char('.') + QFileInfo(slot.entry.path).suffix().toLower();
        std::promise<std::optional<QString>> promise;
        std::shared_future<std::optional<QString>> answer;
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(_phash_mutex);
            auto entry = _phash_by_content.find(key);
            if (entry == _phash_by_content.end()) {
                entry = _phash_by_content.insert(key, promise.get_future().share());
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

    std::vector<std::thread> _threads;
    std::deque<Slot*> _queue;
    std::mutex _mutex;
    std::condition_variable _work_ready;
    std::condition_variable _done;
    bool _closed = false;
    bool _stopped = false;
    const Slot* _awaited = nullptr;
    std::mutex _phash_mutex;
    QHash<QString, std::shared_future<std::optional<QString>>> _phash_by_content;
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

    // A deque, so that the slots handed to the pool stay where they are while the walk
    // adds more.
    std::deque<Slot> slots;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, int, IdentityHash> seen;
    // Per size: how many files have it, and the first of them until a second one shows up.
    struct SizeClass {
        int count = 0;
        Slot* first = nullptr;
    };
    std::unordered_map<std::int64_t, SizeClass> sizes;
    HashPool pool;
    // Images that get a perceptual hash are read once for both hashes, after the walk,
    // when it is known whether their size is shared.
    const auto needs_sha = [&pool](Slot& slot) {
        slot.needs_hash = true;
        if (!slot.needs_phash)
            pool.submit(&slot);
    };

    scanner.scan(
        _source_roots,
        [&](const QString& path) {
            const int position = static_cast<int>(slots.size());
            Slot& slot = slots.emplace_back();
            slot.entry.path = path;
            if (position < first)
                return;
            const auto status = platform::file_status(path);
            if (!status || !status->is_regular)
                return;
            // The same file reached twice (nested sources, a link) is one file: never a
            // duplicate of itself.
            if (!seen.emplace(std::make_pair(status->device, status->file_id), position).second)
                return;
            slot.state = Slot::State::PENDING;
            slot.entry.size = status->size;
            slot.entry.modified = status->modified;
            slot.category = category_for_path(path);
            slot.needs_phash = use_perceptual && slot.category == DuplicateFileCategory::IMAGES;
            // A file whose size no other file shares cannot share its SHA-256 either, so
            // a file is read only once a second file of its size has been seen.
            SizeClass& size_class = sizes[status->size];
            if (++size_class.count == 1) {
                size_class.first = &slot;
                return;
            }
            if (size_class.count == 2)
                needs_sha(*size_class.first);
            needs_sha(slot);
        },
        cancel_check);
    const int total = static_cast<int>(slots.size());
    const int start = std::min(first, total);
    if (cancelled())
        return {{}, start};

    std::vector<Slot*> nothing_to_read;
    for (int position = start; position < total; ++position) {
        Slot& slot = slots[static_cast<std::size_t>(position)];
        if (slot.state != Slot::State::PENDING)
            continue;
        if (slot.needs_phash)
            pool.submit(&slot);
        else if (!slot.needs_hash)
            nothing_to_read.push_back(&slot);
    }
    pool.mark_done(nothing_to_read);
    pool.close();

    int index = total;
    QString folder_text;
    int folder_end = -1;
    for (int position = start; position < total; ++position) {
        if (cancelled()) {
            index = position;
            break;
        }
        const Slot& slot = slots[static_cast<std::size_t>(position)];
        if (progress_callback) {
            // Files of one folder come one after another: their folder text is made once.
            const QString& path = slot.entry.path;
            const int separator = last_separator(path);
            if (separator != folder_end || !path.startsWith(folder_text.leftRef(separator)))
                folder_text = folder_of(path);
            folder_end = separator;
            progress_callback(position + 1, total, path.mid(separator + 1), folder_text);
        }
        // The pool's flags of a slot were settled on this thread before it was handed
        // over; its state is the pool's to change, and is only read under the pool's lock.
        if (slot.needs_hash || slot.needs_phash)
            pool.wait_for(slot);
    }
    pool.stop();
    pool.join();

    QVector<DuplicateGroup> groups = build_groups(slots, start, index, use_perceptual);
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
    return {result.moved, result.failed, result.bytes_moved, result.failures};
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
