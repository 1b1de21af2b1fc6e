#include "application/services/duplicate_detection_service.h"

#include "application/services/duplicate_keep_rules.h"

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
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>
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

// Groups in first-met order: exact groups, then look-alikes. A look-alike group counts
// each content once, by the copy that its exact group keeps by default, so a picture with
// exact copies still shows among its look-alikes in the same scan and the user decides
// once; look-alikes that are all one content are no group of their own.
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

    // The walk's repeats of a file were left out, so a position stands for one path and
    // one file, and the exact lists never share one.
    QVector<DuplicateGroup> groups;
    const auto add_group = [&](const QVector<int>& positions, const QString& id, const QString& match_type,
                               const QString& category) {
        DuplicateGroup group;
        group.group_id = id;
        group.match_type = match_type;
        group.category = category;
        for (int position : positions)
            group.files.append(entry_of(slots[static_cast<std::size_t>(position)]));
        groups.append(group);
    };
    const auto entry_at = [&slots](int position) -> const DuplicateFileEntry& {
        return slots[static_cast<std::size_t>(position)].entry;
    };

    for (const QString& hash : hash_order) {
        const QVector<int>& positions = by_hash[hash];
        if (positions.size() >= 2)
            add_group(positions, QStringLiteral("hash_") + hash.left(12), QStringLiteral("hash"),
                      category_text(slots[static_cast<std::size_t>(positions.first())].category));
    }
    for (const QString& phash : phash_order) {
        QVector<int> contents;
        QHash<QString, int> content_index;
        for (int position : by_phash[phash]) {
            const Slot& slot = slots[static_cast<std::size_t>(position)];
            // A picture that matched no other file's bytes is a content of its own.
            if (!slot.hashed) {
                contents.append(position);
                continue;
            }
            const auto known = content_index.constFind(slot.entry.hash);
            if (known == content_index.constEnd()) {
                content_index.insert(slot.entry.hash, static_cast<int>(contents.size()));
                contents.append(position);
            } else if (keeps_rather(entry_at(position), entry_at(contents.at(*known)), DuplicateKeepStrategy::BEST,
                                    true)) {
                contents[*known] = position;
            }
        }
        if (contents.size() >= 2)
            add_group(contents, QStringLiteral("phash_") + phash, QStringLiteral("perceptual_hash"),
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

// The pixel size is only ever read for the keep strategies and the rows that show it, so
// only grouped images pay for opening their header. Exact copies hold the same bytes and so
// the same pixels: one header serves the group, and a scan for exact copies alone (which
// loads no decoder at all) leaves them without one.
void fill_resolutions(QVector<DuplicateGroup>& groups, bool use_perceptual)
{
    const QString images = to_text(DuplicateFileCategory::IMAGES);
    for (DuplicateGroup& group : groups) {
        if (group.is_exact() && !use_perceptual)
            continue;
        std::optional<std::pair<int, int>> shared;
        for (DuplicateFileEntry& entry : group.files) {
            if (entry.category != images)
                continue;
            if (!shared || !group.is_exact())
                shared = get_image_resolution(entry.path);
            entry.width = shared->first;
            entry.height = shared->second;
        }
    }
}

// Why `entry`, a copy kept from its group, no longer stands for what the scan saw; empty
// while it still does.
QString change_since_scan(const DuplicateFileEntry& entry)
{
    const QFileInfo info(entry.path);
    if (info.isSymLink())
        return QStringLiteral("it has been replaced by a link since the scan");
    const std::optional<platform::FileStatus> status = platform::file_status(entry.path);
    if (!status)
        return QStringLiteral("it is no longer there");
    if (!status->is_regular)
        return QStringLiteral("it is no longer a file");
    if (status->size != entry.size)
        return QStringLiteral("its size changed since the scan");
    return QString();
}

// Exact copies are the same bytes: the copy kept and the copies about to go must still
// agree at both ends. A change since the scan shows there without reading whole files,
// and the scan stays free of it. Empty while they agree; else "{path}: {why}", naming the
// copy that no longer agrees with the others, or the kept one when none agrees with it.
QString ends_disagreement(const QString& kept, const QStringList& going)
{
    const QString reference = compute_ends_digest(kept);
    QString first_odd;
    bool any_agrees = false;
    for (const QString& path : going) {
        if (!reference.isEmpty() && compute_ends_digest(path) == reference)
            any_agrees = true;
        else if (first_odd.isEmpty())
            first_odd = path;
    }
    if (first_odd.isEmpty())
        return QString();
    if (!any_agrees)
        return kept + QStringLiteral(": its content no longer matches its copies");
    return first_odd + QStringLiteral(": it no longer matches the copy kept");
}

// Groups that share a file, by index, in the order of their first group: what one of
// them keeps or trashes bears on the others.
QVector<QVector<int>> linked_groups(const QVector<DuplicateGroup>& groups)
{
    QVector<int> parent(groups.size());
    for (int i = 0; i < parent.size(); ++i)
        parent[i] = i;
    const auto root_of = [&parent](int index) {
        while (parent[index] != index)
            index = parent[index] = parent[parent[index]];
        return index;
    };
    QHash<QString, int> group_of_path;
    for (int index = 0; index < groups.size(); ++index) {
        for (const DuplicateFileEntry& entry : groups.at(index).files) {
            const auto known = group_of_path.constFind(entry.path);
            if (known == group_of_path.constEnd()) {
                group_of_path.insert(entry.path, index);
                continue;
            }
            const int a = root_of(*known);
            const int b = root_of(index);
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
    QVector<QVector<int>> linked;
    QHash<int, int> slot_of_root;
    for (int index = 0; index < groups.size(); ++index) {
        const int root = root_of(index);
        const auto slot = slot_of_root.constFind(root);
        if (slot == slot_of_root.constEnd()) {
            slot_of_root.insert(root, static_cast<int>(linked.size()));
            linked.append(QVector<int>{index});
        } else {
            linked[*slot].append(index);
        }
    }
    return linked;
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

    // A link is never a copy: listed as one it could be kept while the file it points to
    // went to the trash. Each file is met by its own name only.
    const FileScanner scanner(_excluded_folders, extensions_for_categories(categories), FileScanner::FileLinks::SKIP);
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
    fill_resolutions(groups, use_perceptual);
    return {groups, index};
}

QString DuplicateDetectionService::select_keep_file(const DuplicateGroup& group, DuplicateKeepStrategy strategy) const
{
    return kept_path(group, strategy, _source_roots);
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

DuplicateDeleteResult DuplicateDetectionService::delete_selected(const QVector<DuplicateGroup>& groups,
                                                                 const QStringList& selected,
                                                                 const RecycleStep& step) const
{
    const QSet<QString> chosen(selected.begin(), selected.end());
    // What each set of linked groups would trash, decided before anything moves so that
    // the progress counts the whole run.
    struct Decision {
        QStringList trash;
        QStringList keep;
        QVector<int> groups;
    };
    QVector<Decision> decisions;
    int total = 0;
    for (const QVector<int>& linked : linked_groups(groups)) {
        Decision decision;
        decision.groups = linked;
        QSet<QString> seen;
        for (int index : linked) {
            for (const DuplicateFileEntry& entry : groups.at(index).files) {
                if (seen.contains(entry.path))
                    continue;
                seen.insert(entry.path);
                (chosen.contains(entry.path) ? decision.trash : decision.keep).append(entry.path);
            }
        }
        if (decision.trash.isEmpty())
            continue;
        total += static_cast<int>(decision.trash.size());
        decisions.append(decision);
    }

    DuplicateDeleteResult result;
    int done = 0;
    for (const Decision& decision : decisions) {
        // Looked at just before its files go, not when the run starts: a long run gives
        // the user time to edit what is kept.
        QString refusal;
        if (decision.keep.isEmpty())
            refusal = decision.trash.first() + QStringLiteral(": every copy of its group was selected; one must stay");
        for (int index : decision.groups) {
            const DuplicateGroup& group = groups.at(index);
            QString kept;
            QStringList going;
            for (const DuplicateFileEntry& entry : group.files) {
                if (!refusal.isEmpty())
                    break;
                if (chosen.contains(entry.path)) {
                    going.append(entry.path);
                    continue;
                }
                const QString change = change_since_scan(entry);
                if (!change.isEmpty())
                    refusal = entry.path + QStringLiteral(": ") + change;
                else if (kept.isEmpty())
                    kept = entry.path;
            }
            if (refusal.isEmpty() && group.is_exact() && !kept.isEmpty() && !going.isEmpty())
                refusal = ends_disagreement(kept, going);
        }
        if (!refusal.isEmpty()) {
            result.refusals.append(refusal);
            done += static_cast<int>(decision.trash.size());
            continue;
        }
        const int offset = done;
        const RecycleResult moved =
            delete_to_recycle_bin(decision.trash, [&step, offset, total](int index, int, const QString& next) {
                return !step || step(offset + index, total, next);
            });
        done += static_cast<int>(decision.trash.size());
        result.success += moved.moved;
        result.failed += moved.failed;
        result.bytes_deleted += moved.bytes_moved;
        result.failures.append(moved.failures);
        result.moved_paths.append(moved.moved_paths);
        if (moved.stopped) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}

DuplicateDeleteResult DuplicateDetectionService::delete_all_duplicates(const QVector<DuplicateGroup>& groups,
                                                                       DuplicateKeepStrategy strategy,
                                                                       bool include_lookalikes,
                                                                       const RecycleStep& step) const
{
    return delete_selected(groups, duplicates_to_select(groups, strategy, include_lookalikes, _source_roots), step);
}

} // namespace korvane
