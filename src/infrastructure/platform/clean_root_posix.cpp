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
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korvane::platform {
namespace {

constexpr std::int64_t IDLE_SECONDS = std::int64_t{24} * 60 * 60;
constexpr unsigned int STAT_FIELDS =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_NLINK | STATX_MTIME | STATX_MNT_ID;
// A cache folder of a few thousand entries is read in one call.
constexpr std::size_t LISTING_BUFFER_BYTES = std::size_t{256} * 1024;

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
SharedDescriptor open_folder_at(int folder, const char* name, const Status& expected)
{
    auto child = std::make_shared<Descriptor>(
        ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!child->valid())
        return nullptr;
    const auto opened = status_of(child->get());
    if (!opened || !same_object(*opened, expected))
        return nullptr;
    return child;
}

bool is_dot_or_dot_dot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Hands every entry of an open folder but "." and ".." to `visit(name, type)`, straight
// from the kernel's records, from the top of the folder whatever was read of it before.
// `visit` must not read another folder with the same buffer. False when the folder could
// not be read to its end.
template <typename Visit>
bool read_entries(int folder, std::vector<char>& buffer, Visit&& visit)
{
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return false;
    for (;;) {
        const ssize_t got = ::getdents64(folder, buffer.data(), buffer.size());
        if (got <= 0)
            return got == 0;
        for (ssize_t at = 0; at < got;) {
            dirent64 entry{};
            // The records are packed with their names; only the fixed head is copied out.
            std::memcpy(&entry, buffer.data() + at, offsetof(dirent64, d_name));
            const char* name = buffer.data() + at + offsetof(dirent64, d_name);
            at += entry.d_reclen;
            if (!is_dot_or_dot_dot(name))
                visit(name, entry.d_type);
        }
    }
}

std::vector<std::string> names_in(int folder, std::vector<char>& buffer)
{
    std::vector<std::string> names;
    read_entries(folder, buffer, [&](const char* name, unsigned char) { names.emplace_back(name); });
    return names;
}

// One opened folder on the way from the target down; `path` in the file system's bytes.
struct Level {
    SharedDescriptor folder;
    std::string name;
    Status status;
    std::string path;
};

using Chain = std::vector<Level>;

// One listed entry below a cleaned folder; `parent` indexes the list, -1 is the folder.
struct Node {
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    std::uint32_t name = 0;
    std::int32_t parent = -1;
    std::uint32_t links = 1;
    unsigned char type = DT_UNKNOWN;
    bool folder = false;
    // Something below stays (filtered out, another mount, unreadable), so this folder
    // cannot end up empty.
    bool blocked = false;
};

// The listed entries of one folder, side by side in the list.
struct Group {
    std::int32_t folder = -1;
    std::size_t first = 0;
    std::size_t count = 0;
};

// Everything below one location, folder by folder, top-down: a folder's group comes after
// the group that lists the folder. Names live in one block, so that a list of a few
// hundred thousand entries makes no allocation of its own per entry.
struct Listing {
    Chain location;
    std::vector<Node> nodes;
    std::vector<Group> groups;
    std::vector<char> names;

    const char* name_of(const Node& node) const { return names.data() + node.name; }
    std::uint32_t add_name(const char* name)
    {
        const auto offset = static_cast<std::uint32_t>(names.size());
        names.insert(names.end(), name, name + std::strlen(name) + 1);
        return offset;
    }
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
    std::string real_path_bytes;
    // Folders listed by the clean under way: they were eligible when listed, and keep
    // that standing after their own contents, removed, have touched their times.
    std::unordered_set<std::uint64_t> listed_folders;
    // The entries of the clean under way that could not be removed, listed or counted.
    mutable std::unordered_set<std::string> left_behind_paths;
    // mutable: reading folders is how even a measure works; one walk at a time.
    mutable std::vector<char> buffer = std::vector<char>(LISTING_BUFFER_BYTES);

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
        SharedDescriptor child = open_folder_at(chain.back().folder->get(), name.c_str(), expected);
        if (!child)
            return false;
        chain.push_back({child, name, expected, chain.back().path + '/' + name});
        return true;
    }

    Chain root_chain() const { return {Level{folder, base, status, real_path_bytes}}; }

    void expand(Chain chain, const QStringList& steps, int index, std::vector<Chain>& found) const
    {
        if (index == steps.size()) {
            found.push_back(std::move(chain));
            return;
        }
        const QString& step = steps.at(index);
        std::vector<std::string> names;
        if (step == QLatin1String("*"))
            names = names_in(chain.back().folder->get(), buffer);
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

    // Keeps or drops one freshly read entry. The kernel's record names its kind, which is
    // all a clean of everything needs before the entry's turn; a folder is always looked
    // at, as the walk must know it stays on this file system before it enters.
    bool admit(int folder_descriptor, Listing& listing, Node& node, bool full_status) const
    {
        switch (node.type) {
        case DT_DIR:
        case DT_REG:
        case DT_LNK:
        case DT_UNKNOWN:
            break;
        default:
            return false;
        }
        if (!full_status && node.type != DT_DIR && node.type != DT_UNKNOWN)
            return true;
        const auto entry = status_at(folder_descriptor, listing.name_of(node));
        if (!entry || !allowed(*entry) || !on_mount_of(*entry, status))
            return false;
        node.folder = entry->is_dir();
        node.inode = entry->inode;
        node.size = entry->size;
        node.links = entry->links;
        return true;
    }

    void list(int folder_descriptor, std::int32_t parent_index, Listing& listing, bool full_status,
              const CleanRoot::CancelCheck& cancel) const
    {
        std::vector<Node>& nodes = listing.nodes;
        const std::size_t first = nodes.size();
        const bool complete = read_entries(folder_descriptor, buffer, [&](const char* name, unsigned char type) {
            Node node;
            node.name = listing.add_name(name);
            node.parent = parent_index;
            node.type = type;
            node.folder = type == DT_DIR;
            nodes.push_back(node);
        });
        bool blocked = !complete;
        std::size_t kept = first;
        for (std::size_t index = first; index < nodes.size(); ++index) {
            if (cancel && cancel()) {
                nodes.resize(kept);
                return;
            }
            if (admit(folder_descriptor, listing, nodes[index], full_status))
                nodes[kept++] = nodes[index];
            else
                blocked = true;
        }
        nodes.resize(kept);
        if (blocked && parent_index >= 0)
            nodes[static_cast<std::size_t>(parent_index)].blocked = true;
        listing.groups.push_back({parent_index, first, kept - first});
        for (std::size_t index = first; index < kept; ++index) {
            if (!nodes[index].folder)
                continue;
            Status expected = status;
            expected.inode = nodes[index].inode;
            const SharedDescriptor child = open_folder_at(folder_descriptor, listing.name_of(nodes[index]), expected);
            if (child)
                list(child->get(), static_cast<std::int32_t>(index), listing, full_status, cancel);
            else
                nodes[index].blocked = true;
        }
    }

    // Empties a folder bottom-up, then removes it; what cannot go stays, and so does
    // every folder above it.
    void remove_tree(Chain& chain, const std::string& name, const Status& expected, CleanTally& tally,
                     const std::function<bool()>& stop) const
    {
        if (!descend(chain, name, expected))
            return;
        const int folder_descriptor = chain.back().folder->get();
        for (const std::string& child : names_in(folder_descriptor, buffer)) {
            if (stop())
                break;
            const auto entry = status_at(folder_descriptor, child.c_str());
            if (!entry)
                continue;
            if (entry->is_dir()) {
                if (allowed(*entry) || listed_folders.count(entry->inode) != 0)
                    remove_tree(chain, child, *entry, tally, stop);
            } else if (allowed(*entry) && on_mount_of(*entry, status) && chain_in_place(chain)) {
                if (::unlinkat(folder_descriptor, child.c_str(), 0) == 0) {
                    ++tally.files;
                    tally.bytes += entry->links <= 1 ? entry->size : 0;
                } else {
                    note_left_behind(tally, chain.back().path, child.c_str(), errno);
                }
            }
        }
        chain.pop_back();
        if (!chain_in_place(chain))
            return;
        if (::unlinkat(chain.back().folder->get(), name.c_str(), AT_REMOVEDIR) == 0)
            ++tally.folders;
        else
            note_left_behind(tally, chain.back().path, name.c_str(), errno);
    }

    // Lists an entry that stayed, once however often it was tried. A folder that stayed
    // because of what it holds is not listed: what it holds is.
    void note_left_behind(CleanTally& tally, const std::string& folder, const char* name, int error) const
    {
        if (error == ENOTEMPTY || error == EEXIST || error == ENOENT)
            return;
        std::string path = folder + '/' + name;
        if (!left_behind_paths.insert(path).second)
            return;
        if (tally.left_behind.size() < LEFT_BEHIND_LISTED)
            tally.left_behind.append({QFile::decodeName(QByteArray::fromStdString(path)),
                                      QString::fromStdString(std::generic_category().message(error))});
        else
            ++tally.left_behind_unlisted;
    }

    // Brings `chain` from the location down to a listed folder, keeping the folders it has in
    // common with where it was and opening the rest; false when a folder on the way is gone
    // or no longer the one listed.
    class ChainCursor final {
    public:
        ChainCursor(const State& state, const Listing& listing)
            : chain(listing.location), _state(state), _listing(listing)
        {
        }

        bool move_to(std::int32_t folder)
        {
            std::vector<std::int32_t> wanted;
            for (std::int32_t up = folder; up >= 0; up = _listing.nodes[static_cast<std::size_t>(up)].parent)
                wanted.push_back(up);
            std::reverse(wanted.begin(), wanted.end());
            std::size_t common = 0;
            while (common < _opened.size() && common < wanted.size() && _opened[common] == wanted[common])
                ++common;
            chain.resize(_listing.location.size() + common);
            _opened.resize(common);
            for (std::size_t next = common; next < wanted.size(); ++next) {
                const Node& node = _listing.nodes[static_cast<std::size_t>(wanted[next])];
                Status expected = _state.status;
                expected.inode = node.inode;
                if (!_state.descend(chain, _listing.name_of(node), expected))
                    return false;
                _opened.push_back(wanted[next]);
            }
            return true;
        }

        Chain chain;

    private:
        const State& _state;
        const Listing& _listing;
        std::vector<std::int32_t> _opened;
    };

    std::vector<Listing> list_all(const QStringList& parts, bool full_status,
                                  const CleanRoot::CancelCheck& cancel) const
    {
        std::vector<Listing> listings;
        for (Chain& location : locations(parts)) {
            Listing listing;
            listing.location = std::move(location);
            list(listing.location.back().folder->get(), -1, listing, full_status, cancel);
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
    std::int64_t add(const Node& file)
    {
        if (file.links <= 1)
            return file.size;
        std::uint32_t& seen = _seen[file.inode];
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
    state.real_path_bytes = QFile::encodeName(state.real_path).toStdString();
    if (status->is_dir()) {
        state.folder = open_folder_at(state.parent->get(), state.base.c_str(), *status);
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
    for (Listing& listing : state.list_all(parts, true, cancel)) {
        std::vector<Node>& nodes = listing.nodes;
        // A folder's entries follow it in the list, so going backwards settles every
        // folder's contents before the folder.
        for (auto index = nodes.size(); index-- > 0;) {
            const Node& node = nodes[index];
            if (node.folder) {
                if (node.blocked) {
                    if (node.parent >= 0)
                        nodes[static_cast<std::size_t>(node.parent)].blocked = true;
                    continue;
                }
                ++tally.folders;
            } else {
                ++tally.files;
                tally.bytes += freed.add(node);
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
    state.left_behind_paths.clear();
    if (!state.exists)
        return tally;

    if (state.is_file) {
        if (!parts.isEmpty() || stop())
            return tally;
        const auto current = status_at(state.parent->get(), state.base.c_str());
        if (current && same_object(*current, state.status) && state.allowed(*current)) {
            if (::unlinkat(state.parent->get(), state.base.c_str(), 0) == 0) {
                tally.files = 1;
                tally.bytes = current->links <= 1 ? current->size : 0;
            } else {
                state.note_left_behind(tally, QFile::encodeName(QFileInfo(state.real_path).path()).toStdString(),
                                       state.base.c_str(), errno);
            }
        }
        if (step) {
            const std::string folder = QFile::encodeName(QFileInfo(state.real_path).path()).toStdString();
            step({folder, state.base, 1, 1});
        }
        return tally;
    }

    // The list is taken whole before anything goes: a clean of everything needs no more
    // of an entry than its kind until its turn, when it is looked at anyway.
    std::vector<Listing> listings = state.list_all(parts, state.filter != CleanFilter::EVERYTHING, cancel);
    std::int64_t total = 0;
    for (const Listing& listing : listings) {
        total += static_cast<std::int64_t>(listing.nodes.size());
        for (const Node& node : listing.nodes) {
            if (node.folder)
                state.listed_folders.insert(node.inode);
        }
    }

    std::int64_t done = 0;
    for (const Listing& listing : listings) {
        State::ChainCursor cursor(state, listing);
        for (const Group& group : listing.groups) {
            // A folder gone or swapped since it was listed takes its entries with it: they
            // are counted as done, and none of them is touched.
            const bool reachable = cursor.move_to(group.folder);
            const Level& here = cursor.chain.back();
            const int folder = here.folder->get();
            for (std::size_t index = group.first; index < group.first + group.count; ++index) {
                if (stop())
                    return tally;
                const Node& node = listing.nodes[index];
                const char* name = listing.name_of(node);
                if (reachable && state.chain_in_place(cursor.chain)) {
                    const auto current = status_at(folder, name);
                    if (current && node.folder) {
                        if (current->inode == node.inode && current->device == state.status.device) {
                            if (::unlinkat(folder, name, AT_REMOVEDIR) == 0)
                                ++tally.folders;
                            else
                                state.note_left_behind(tally, here.path, name, errno);
                        }
                    } else if (current && !current->is_dir() && state.allowed(*current)
                               && on_mount_of(*current, state.status)) {
                        if (::unlinkat(folder, name, 0) == 0) {
                            ++tally.files;
                            tally.bytes += current->links <= 1 ? current->size : 0;
                        } else {
                            state.note_left_behind(tally, here.path, name, errno);
                        }
                    }
                }
                ++done;
                if (step)
                    step({here.path, name, done, total});
            }
        }
    }

    for (const Listing& listing : listings) {
        Chain chain = listing.location;
        for (const std::string& name : names_in(chain.back().folder->get(), state.buffer)) {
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
