#include "infrastructure/platform/clean_root.h"

#include "domain/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korvane::platform {
namespace {

constexpr std::int64_t IDLE_SECONDS = std::int64_t{24} * 60 * 60;
constexpr unsigned int STAT_FIELDS =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_NLINK | STATX_MTIME | STATX_MNT_ID;

// What the walk needs to know of an entry, read without following a link.
struct Status {
    mode_t mode = 0;
    uid_t uid = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount_id = 0;
    bool has_mount_id = false;
    bool mount_root = false;
    std::int64_t size = 0;
    std::uint32_t links = 1;
    std::int64_t modified = 0;

    bool is_dir() const { return S_ISDIR(mode); }
    bool is_removable_kind() const { return S_ISREG(mode) || S_ISLNK(mode); }
};

std::optional<Status> status_at(int folder, const char* name, int flags = 0)
{
    struct statx info {};
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | flags, STAT_FIELDS, &info) != 0)
        return std::nullopt;
    Status status;
    status.mode = info.stx_mode;
    status.uid = info.stx_uid;
    status.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32U) | info.stx_dev_minor;
    status.inode = info.stx_ino;
    status.has_mount_id = (info.stx_mask & STATX_MNT_ID) != 0;
    status.mount_id = info.stx_mnt_id;
    status.mount_root =
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    status.size = static_cast<std::int64_t>(info.stx_size);
    status.links = info.stx_nlink;
    status.modified = info.stx_mtime.tv_sec;
    return status;
}

std::optional<Status> status_of(int descriptor) { return status_at(descriptor, "", AT_EMPTY_PATH); }

bool same_object(const Status& a, const Status& b) { return a.device == b.device && a.inode == b.inode; }

// A bind mount of the same disk keeps the device number, so the mount id decides where
// the kernel gives one; either differing, or the entry being a mount's root, means another
// file system hangs there.
bool on_mount_of(const Status& entry, const Status& root)
{
    if (entry.device != root.device || entry.mount_root)
        return false;
    return !entry.has_mount_id || !root.has_mount_id || entry.mount_id == root.mount_id;
}

class Descriptor final {
public:
    explicit Descriptor(int value = -1) : _value(value) {}
    ~Descriptor()
    {
        if (_value >= 0)
            ::close(_value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _value; }
    bool valid() const { return _value >= 0; }

private:
    int _value;
};

using SharedDescriptor = std::shared_ptr<Descriptor>;

// Opens a folder one step below `folder`, refusing a link, and only when it is still the
// folder `expected` describes.
SharedDescriptor open_folder_at(int folder, const std::string& name, const Status& expected)
{
    auto child = std::make_shared<Descriptor>(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!child->valid())
        return nullptr;
    const auto opened = status_of(child->get());
    if (!opened || !same_object(*opened, expected))
        return nullptr;
    return child;
}

// The names in an open folder, through a description of its own so that reading twice
// starts from the top each time.
std::vector<std::string> names_in(int folder)
{
    std::vector<std::string> names;
    const int reader = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (reader < 0)
        return names;
    DIR* listing = ::fdopendir(reader);
    if (listing == nullptr) {
        ::close(reader);
        return names;
    }
    // The stream is this call's own; readdir is only unsafe on a stream two threads share.
    while (const dirent* entry = ::readdir(listing)) { // NOLINT(concurrency-mt-unsafe)
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// One opened folder on the way from the target down.
struct Level {
    SharedDescriptor folder;
    std::string name;
    Status status;
    QString path;
};

using Chain = std::vector<Level>;

// One listed entry below a cleaned folder; `parent` indexes the list, -1 is the folder.
struct Node {
    int parent = -1;
    std::string name;
    Status status;
    // Something below stays (filtered out, another mount, unreadable), so this folder
    // cannot end up empty.
    bool blocked = false;
};

struct Listing {
    Chain location;
    std::vector<Node> nodes;
};

} // namespace

struct CleanRoot::State {
    QString path;
    CleanFilter filter = CleanFilter::EVERYTHING;
    uid_t user = 0;
    std::int64_t now = 0;
    SharedDescriptor parent;
    std::string base;
    Status status;
    bool exists = false;
    bool is_file = false;
    SharedDescriptor folder;
    QString real_path;
    // Folders listed by the clean under way: they were eligible when listed, and keep
    // that standing after their own contents, removed, have touched their times.
    std::unordered_set<std::uint64_t> listed_folders;

    bool allowed(const Status& entry) const
    {
        if (!entry.is_dir() && !entry.is_removable_kind())
            return false;
        if (filter == CleanFilter::EVERYTHING)
            return true;
        if (entry.uid != user)
            return false;
        return filter != CleanFilter::OWNED_AND_IDLE || now - entry.modified >= IDLE_SECONDS;
    }

    bool root_in_place() const
    {
        const auto current = status_at(parent->get(), base.c_str());
        return current && same_object(*current, status);
    }

    // Every step from the target down is still the folder that was opened.
    bool chain_in_place(const Chain& chain) const
    {
        if (!root_in_place())
            return false;
        for (std::size_t index = 1; index < chain.size(); ++index) {
            const auto current = status_at(chain[index - 1].folder->get(), chain[index].name.c_str());
            if (!current || !same_object(*current, chain[index].status))
                return false;
        }
        return true;
    }

    bool descend(Chain& chain, const std::string& name, const Status& expected) const
    {
        if (!expected.is_dir() || !on_mount_of(expected, status))
            return false;
        SharedDescriptor child = open_folder_at(chain.back().folder->get(), name, expected);
        if (!child)
            return false;
        chain.push_back(
            {child, name, expected, chain.back().path + QLatin1Char('/') + QFile::decodeName(name.c_str())});
        return true;
    }

    Chain root_chain() const { return {Level{folder, base, status, real_path}}; }

    void expand(Chain chain, const QStringList& steps, int index, std::vector<Chain>& found) const
    {
        if (index == steps.size()) {
            found.push_back(std::move(chain));
            return;
        }
        const QString& step = steps.at(index);
        std::vector<std::string> names;
        if (step == QLatin1String("*"))
            names = names_in(chain.back().folder->get());
        else
            names.push_back(QFile::encodeName(step).toStdString());
        for (const std::string& name : names) {
            const auto entry = status_at(chain.back().folder->get(), name.c_str());
            if (!entry || !allowed(*entry))
                continue;
            Chain deeper = chain;
            if (descend(deeper, name, *entry))
                expand(std::move(deeper), steps, index + 1, found);
        }
    }

    std::vector<Chain> locations(const QStringList& parts) const
    {
        std::vector<Chain> found;
        if (!folder)
            return found;
        if (parts.isEmpty()) {
            found.push_back(root_chain());
            return found;
        }
        for (const QString& part : parts)
            expand(root_chain(), part.split(QLatin1Char('/'), Qt::SkipEmptyParts), 0, found);
        return found;
    }

    void list(int folder_descriptor, int parent_index, std::vector<Node>& nodes,
              const CleanRoot::CancelCheck& cancel) const
    {
        for (const std::string& name : names_in(folder_descriptor)) {
            if (cancel && cancel())
                return;
            const auto entry = status_at(folder_descriptor, name.c_str());
            if (!entry)
                continue;
            const bool listed = allowed(*entry) && on_mount_of(*entry, status);
            if (!listed) {
                if (parent_index >= 0)
                    nodes[static_cast<std::size_t>(parent_index)].blocked = true;
                continue;
            }
            const int index = static_cast<int>(nodes.size());
            nodes.push_back({parent_index, name, *entry, false});
            if (!entry->is_dir())
                continue;
            const SharedDescriptor child = open_folder_at(folder_descriptor, name, *entry);
            if (child)
                list(child->get(), index, nodes, cancel);
            else
                nodes[static_cast<std::size_t>(index)].blocked = true;
        }
    }

    // Empties a folder bottom-up, then removes it; what cannot go stays, and so does
    // every folder above it.
    void remove_tree(Chain& chain, const std::string& name, const Status& expected, CleanTally& tally,
                     const std::function<bool()>& stop) const
    {
        if (!descend(chain, name, expected))
            return;
        const int folder = chain.back().folder->get();
        for (const std::string& child : names_in(folder)) {
            if (stop())
                break;
            const auto entry = status_at(folder, child.c_str());
            if (!entry)
                continue;
            if (entry->is_dir()) {
                if (allowed(*entry) || listed_folders.count(entry->inode) != 0)
                    remove_tree(chain, child, *entry, tally, stop);
            } else if (allowed(*entry) && on_mount_of(*entry, status) && chain_in_place(chain)
                       && ::unlinkat(folder, child.c_str(), 0) == 0) {
                ++tally.files;
                tally.bytes += entry->links <= 1 ? entry->size : 0;
            }
        }
        chain.pop_back();
        if (chain_in_place(chain) && ::unlinkat(chain.back().folder->get(), name.c_str(), AT_REMOVEDIR) == 0)
            ++tally.folders;
    }

    std::vector<Listing> list_all(const QStringList& parts, const CleanRoot::CancelCheck& cancel) const
    {
        std::vector<Listing> listings;
        for (Chain& location : locations(parts)) {
            Listing listing;
            listing.location = std::move(location);
            list(listing.location.back().folder->get(), -1, listing.nodes, cancel);
            listings.push_back(std::move(listing));
        }
        return listings;
    }
};

namespace {

// Bytes that go when a file's last name goes: a file with hard links elsewhere frees
// nothing, one whose every name is listed frees its size once.
class FreedBytes final {
public:
    std::int64_t add(const Status& file)
    {
        if (file.links <= 1)
            return file.size;
        std::uint32_t& seen = _seen[file.inode ^ (file.device << 40U)];
        return ++seen == file.links ? file.size : 0;
    }

private:
    std::unordered_map<std::uint64_t, std::uint32_t> _seen;
};

} // namespace

CleanRoot::CleanRoot(const QString& path, CleanFilter filter) : _state(std::make_unique<State>())
{
    State& state = *_state;
    state.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    state.filter = filter;
    state.user = ::geteuid();
    state.now = static_cast<std::int64_t>(std::time(nullptr));
    if (state.path == QLatin1String("/"))
        throw UserError(QStringLiteral("%1 is the root folder: not cleaned").arg(path));
    const QFileInfo info(state.path);
    state.base = QFile::encodeName(info.fileName()).toStdString();
    // The steps above the target may be links (a home folder on another disk); the
    // target itself may not.
    state.parent = std::make_shared<Descriptor>(
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (!state.parent->valid())
        return;
    const auto status = status_at(state.parent->get(), state.base.c_str());
    if (!status)
        return;
    state.status = *status;
    if (S_ISLNK(status->mode))
        throw UserError(QStringLiteral("%1 is a symbolic link: not cleaned").arg(path));
    if (!status->is_dir() && !S_ISREG(status->mode))
        throw UserError(QStringLiteral("%1 is neither a folder nor a file: not cleaned").arg(path));
    // A shared temporary folder belongs to the system; its sticky bit keeps each user to
    // their own entries, and those are all a filtered clean takes from it.
    const bool shared = status->is_dir() && filter != CleanFilter::EVERYTHING && (status->mode & S_ISVTX) != 0
                        && (status->mode & S_IWOTH) != 0;
    if (status->uid != state.user && !shared)
        throw UserError(QStringLiteral("%1 belongs to another user: not cleaned").arg(path));
    state.real_path = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (state.real_path != QLatin1String("/"))
        state.real_path += QLatin1Char('/');
    state.real_path += info.fileName();
    if (status->is_dir()) {
        state.folder = open_folder_at(state.parent->get(), state.base, *status);
        if (!state.folder)
            return;
    } else {
        state.is_file = true;
    }
    state.exists = true;
}

CleanRoot::~CleanRoot() = default;

bool CleanRoot::exists() const { return _state->exists; }

QString CleanRoot::real_path() const { return _state->exists ? _state->real_path : QString(); }

CleanTally CleanRoot::measure(const QStringList& parts, const CancelCheck& cancel) const
{
    const State& state = *_state;
    CleanTally tally;
    if (!state.exists)
        return tally;
    if (state.is_file) {
        if (parts.isEmpty() && state.allowed(state.status)) {
            tally.files = 1;
            tally.bytes = state.status.links <= 1 ? state.status.size : 0;
        }
        return tally;
    }
    FreedBytes freed;
    for (Listing& listing : state.list_all(parts, cancel)) {
        std::vector<Node>& nodes = listing.nodes;
        // Children follow their parents in the list, so going backwards settles every
        // folder's contents before the folder.
        for (auto index = nodes.size(); index-- > 0;) {
            const Node& node = nodes[index];
            if (node.status.is_dir()) {
                if (node.blocked) {
                    if (node.parent >= 0)
                        nodes[static_cast<std::size_t>(node.parent)].blocked = true;
                    continue;
                }
                ++tally.folders;
            } else {
                ++tally.files;
                tally.bytes += freed.add(node.status);
            }
        }
    }
    return tally;
}

CleanTally CleanRoot::clean(const QStringList& parts, const StepCallback& step, const CancelCheck& cancel,
                            bool* cancelled)
{
    State& state = *_state;
    CleanTally tally;
    if (cancelled != nullptr)
        *cancelled = false;
    const auto stop = [&] {
        if (cancel && cancel()) {
            if (cancelled != nullptr)
                *cancelled = true;
            return true;
        }
        return false;
    };
    if (!state.exists)
        return tally;

    if (state.is_file) {
        if (!parts.isEmpty() || stop())
            return tally;
        const auto current = status_at(state.parent->get(), state.base.c_str());
        if (current && same_object(*current, state.status) && state.allowed(*current)
            && ::unlinkat(state.parent->get(), state.base.c_str(), 0) == 0) {
            tally.files = 1;
            tally.bytes = current->links <= 1 ? current->size : 0;
        }
        if (step)
            step({QFileInfo(state.real_path).path(), QFileInfo(state.real_path).fileName(), 1, 1});
        return tally;
    }

    std::vector<Listing> listings = state.list_all(parts, cancel);
    std::int64_t total = 0;
    for (const Listing& listing : listings) {
        total += static_cast<std::int64_t>(listing.nodes.size());
        for (const Node& node : listing.nodes) {
            if (node.status.is_dir())
                state.listed_folders.insert(node.status.inode);
        }
    }

    std::int64_t done = 0;
    for (const Listing& listing : listings) {
        Chain chain = listing.location;
        // The listed folders `chain` holds below the location, in order.
        std::vector<int> opened;
        for (std::size_t index = 0; index < listing.nodes.size(); ++index) {
            if (stop())
                return tally;
            const Node& node = listing.nodes[index];
            // Bring the chain to the entry's parent: keep the common start, open the rest.
            std::vector<int> wanted;
            for (int up = node.parent; up >= 0; up = listing.nodes[static_cast<std::size_t>(up)].parent)
                wanted.push_back(up);
            std::reverse(wanted.begin(), wanted.end());
            std::size_t common = 0;
            while (common < opened.size() && common < wanted.size() && opened[common] == wanted[common])
                ++common;
            chain.resize(listing.location.size() + common);
            opened.resize(common);
            bool reachable = true;
            for (std::size_t next = common; next < wanted.size() && reachable; ++next) {
                const Node& folder = listing.nodes[static_cast<std::size_t>(wanted[next])];
                reachable = state.descend(chain, folder.name, folder.status);
                if (reachable)
                    opened.push_back(wanted[next]);
            }
            if (reachable && state.chain_in_place(chain)) {
                const int folder = chain.back().folder->get();
                const auto current = status_at(folder, node.name.c_str());
                if (current && node.status.is_dir()) {
                    if (same_object(*current, node.status) && ::unlinkat(folder, node.name.c_str(), AT_REMOVEDIR) == 0)
                        ++tally.folders;
                } else if (current && !current->is_dir() && state.allowed(*current)
                           && on_mount_of(*current, state.status) && ::unlinkat(folder, node.name.c_str(), 0) == 0) {
                    ++tally.files;
                    tally.bytes += current->links <= 1 ? current->size : 0;
                }
            }
            ++done;
            if (step)
                step({chain.back().path, QFile::decodeName(node.name.c_str()), done, total});
        }
    }

    for (const Listing& listing : listings) {
        Chain chain = listing.location;
        for (const std::string& name : names_in(chain.back().folder->get())) {
            if (stop())
                return tally;
            const auto entry = status_at(chain.back().folder->get(), name.c_str());
            if (entry && entry->is_dir() && (state.allowed(*entry) || state.listed_folders.count(entry->inode) != 0))
                state.remove_tree(chain, name, *entry, tally, stop);
        }
    }
    return tally;
}

} // namespace korvane::platform
