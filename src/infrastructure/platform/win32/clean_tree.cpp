#include "infrastructure/platform/win32/clean_tree.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/unique_handle.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korvane::win32 {
namespace {

constexpr ACCESS_MASK FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK REMOVE_ACCESS = DELETE | FILE_READ_ATTRIBUTES;
// A held folder may be read and written below by others, never deleted or renamed: the
// system refuses anyone asking to, as long as the handle is open.
constexpr ULONG PINNED = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG ANY_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t LISTING_BUFFER_BYTES = std::size_t{64} * 1024;
// The mount point reparse data: tag, length, reserved, then offset and length of the
// substitute name, then of the print name, then the names.
constexpr std::size_t MOUNT_POINT_HEADER_BYTES = 16;

// The system's openat: `name` looked up in `folder` itself, whatever path led to it, and
// a reparse point opened as itself, never followed. On failure the last error says why.
UniqueHandle open_at(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG options)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.data());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share, FILE_OPEN,
                                         options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        // Callers read why from the last error, as after any other failed call.
        SetLastError(RtlNtStatusToDosError(status));
        return UniqueHandle();
    }
    return UniqueHandle(handle);
}

std::int64_t join(DWORD high, DWORD low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32U) | low);
}

enum class Kind { FILE, FOLDER, LINK, LEFT_ALONE };

// A junction and a volume mount point carry the same tag; only the place it names tells a
// link to a folder from another volume hung here.
bool names_a_volume(HANDLE folder, std::wstring_view name)
{
    const UniqueHandle entry = open_at(folder, name, FILE_READ_ATTRIBUTES, ANY_SHARE, 0);
    if (!entry.valid())
        return true;
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!DeviceIoControl(entry.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &got, nullptr)
        || got < MOUNT_POINT_HEADER_BYTES)
        return true;
    USHORT offset = 0;
    USHORT length = 0;
    std::memcpy(&offset, data.data() + 8, sizeof offset);
    std::memcpy(&length, data.data() + 10, sizeof length);
    if (MOUNT_POINT_HEADER_BYTES + offset + length > got)
        return true;
    std::wstring substitute(length / sizeof(wchar_t), L'\0');
    std::memcpy(substitute.data(), data.data() + MOUNT_POINT_HEADER_BYTES + offset, length);
    return substitute.rfind(L"\\??\\Volume{", 0) == 0;
}

// What an entry is to the cleaner. A symbolic link or a junction is a link, removed as
// itself; a mount point or any other reparse point (a cloud placeholder, a deduplicated
// file) stands for something elsewhere and stays.
Kind kind_of(DWORD attributes, DWORD tag, HANDLE folder, std::wstring_view name)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::FOLDER : Kind::FILE;
    if (tag == IO_REPARSE_TAG_SYMLINK)
        return Kind::LINK;
    if (tag == IO_REPARSE_TAG_MOUNT_POINT && !names_a_volume(folder, name))
        return Kind::LINK;
    return Kind::LEFT_ALONE;
}

struct Facts {
    DWORD attributes = 0;
    DWORD tag = 0;
    std::int64_t id = 0;
    std::int64_t size = 0;
    DWORD links = 1;
};

bool facts_of(HANDLE handle, Facts& facts)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    facts.attributes = info.dwFileAttributes;
    facts.id = join(info.nFileIndexHigh, info.nFileIndexLow);
    facts.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    facts.links = info.nNumberOfLinks;
    facts.tag = 0;
    if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
            return false;
        facts.tag = tag.ReparseTag;
    }
    return true;
}

// What the entry `name` of `folder` is now, looked at without following it.
Kind kind_at(HANDLE folder, std::wstring_view name)
{
    const UniqueHandle entry = open_at(folder, name, FILE_READ_ATTRIBUTES, ANY_SHARE, 0);
    Facts facts;
    if (!entry.valid() || !facts_of(entry.get(), facts))
        return Kind::LEFT_ALONE;
    return kind_of(facts.attributes, facts.tag, folder, name);
}

bool delete_through(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

struct RawEntry {
    std::wstring_view name;
    DWORD attributes = 0;
    DWORD tag = 0;
    std::int64_t id = 0;
    std::int64_t size = 0;
};

// Hands every entry of an open folder but "." and ".." to `visit`, from the top of the
// folder; `visit` must not read another folder with the same buffer. False when the
// folder could not be read to its end.
template <typename Visit>
bool read_entries(HANDLE folder, std::vector<unsigned char>& buffer, Visit&& visit)
{
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, request, buffer.data(), static_cast<DWORD>(buffer.size())))
            return GetLastError() == ERROR_NO_MORE_FILES;
        request = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            FILE_ID_BOTH_DIR_INFO info{};
            std::memcpy(&info, buffer.data() + at, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
            RawEntry entry;
            entry.name = std::wstring_view(
                reinterpret_cast<const wchar_t*>(buffer.data() + at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName)),
                info.FileNameLength / sizeof(wchar_t));
            entry.attributes = info.FileAttributes;
            // For a reparse point the extended-attribute size field carries its tag.
            entry.tag = info.EaSize;
            entry.id = info.FileId.QuadPart;
            entry.size = info.EndOfFile.QuadPart;
            if (entry.name != L"." && entry.name != L"..")
                visit(entry);
            if (info.NextEntryOffset == 0)
                break;
            at += info.NextEntryOffset;
        }
    }
}

using SharedHandle = std::shared_ptr<UniqueHandle>;

// A folder reached from the target, held open (and so pinned) while it is in use.
struct Held {
    SharedHandle handle;
    std::wstring path;
    std::int32_t node = -1;
};

struct Node {
    std::int64_t size = 0;
    std::int64_t id = 0;
    std::uint32_t name = 0;
    std::uint32_t name_length = 0;
    std::int32_t parent = -1;
    Kind kind = Kind::FILE;
    bool blocked = false;
};

struct Group {
    std::int32_t folder = -1;
    std::size_t first = 0;
    std::size_t count = 0;
};

// Everything below one location, folder by folder, top-down.
struct Listing {
    std::vector<Held> location;
    std::vector<Node> nodes;
    std::vector<Group> groups;
    std::wstring names;

    std::wstring_view name_of(const Node& node) const
    {
        return std::wstring_view(names).substr(node.name, node.name_length);
    }
};

SharedHandle open_folder_at(HANDLE folder, std::wstring_view name, std::int64_t expected_id)
{
    auto child = std::make_shared<UniqueHandle>(open_at(folder, name, FOLDER_ACCESS, PINNED, FILE_DIRECTORY_FILE));
    Facts facts;
    if (!child->valid() || !facts_of(child->get(), facts) || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        || (expected_id != 0 && facts.id != expected_id))
        return nullptr;
    return child;
}

std::vector<std::wstring> split_steps(const std::wstring& part)
{
    std::vector<std::wstring> steps;
    std::wstring step;
    for (const wchar_t character : part + L"\\") {
        if (character == L'\\' || character == L'/') {
            if (!step.empty())
                steps.push_back(step);
            step.clear();
        } else {
            step += character;
        }
    }
    return steps;
}

} // namespace

struct CleanTree::State {
    std::wstring refusal;
    std::wstring real_path;
    UniqueHandle parent;
    std::wstring base;
    SharedHandle root;
    Facts facts;
    bool exists = false;
    bool is_file = false;
    mutable std::vector<unsigned char> buffer = std::vector<unsigned char>(LISTING_BUFFER_BYTES);
    // The entries of the clean under way that could not be removed, listed or counted.
    mutable std::unordered_set<std::wstring> left_behind_paths;

    void expand(std::vector<Held> chain, const std::vector<std::wstring>& steps, std::size_t index,
                std::vector<std::vector<Held>>& found) const
    {
        if (index == steps.size()) {
            found.push_back(std::move(chain));
            return;
        }
        std::vector<std::wstring> names;
        if (steps[index] == L"*") {
            read_entries(chain.back().handle->get(), buffer, [&](const RawEntry& entry) {
                if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                    && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                    names.emplace_back(entry.name);
            });
        } else {
            names.push_back(steps[index]);
        }
        for (const std::wstring& name : names) {
            SharedHandle child = open_folder_at(chain.back().handle->get(), name, 0);
            if (!child)
                continue;
            std::vector<Held> deeper = chain;
            deeper.push_back({child, chain.back().path + L"\\" + name, -1});
            expand(std::move(deeper), steps, index + 1, found);
        }
    }

    std::vector<std::vector<Held>> locations(const std::vector<std::wstring>& parts) const
    {
        std::vector<std::vector<Held>> found;
        if (!root)
            return found;
        const std::vector<Held> start{{root, real_path, -1}};
        if (parts.empty())
            found.push_back(start);
        for (const std::wstring& part : parts)
            expand(start, split_steps(part), 0, found);
        return found;
    }

    void list(HANDLE folder, std::int32_t parent_index, Listing& listing, const Cancel& cancel) const
    {
        std::vector<Node>& nodes = listing.nodes;
        const std::size_t first = nodes.size();
        // A reparse point is looked at once the buffer is free again: its tag, and for a
        // junction where it leads, decide whether it is a link or stays.
        std::vector<bool> reparse;
        bool blocked = !read_entries(folder, buffer, [&](const RawEntry& entry) {
            Node node;
            node.name = static_cast<std::uint32_t>(listing.names.size());
            node.name_length = static_cast<std::uint32_t>(entry.name.size());
            listing.names.append(entry.name);
            node.parent = parent_index;
            node.id = entry.id;
            node.size = entry.size;
            node.kind = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::FOLDER : Kind::FILE;
            reparse.push_back((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
            nodes.push_back(node);
        });
        std::size_t kept = first;
        for (std::size_t index = first; index < nodes.size(); ++index) {
            if (cancel && cancel()) {
                nodes.resize(kept);
                return;
            }
            Node node = nodes[index];
            if (reparse[index - first])
                node.kind = kind_at(folder, listing.name_of(node));
            if (node.kind == Kind::LEFT_ALONE) {
                blocked = true;
                continue;
            }
            nodes[kept++] = node;
        }
        nodes.resize(kept);
        if (blocked && parent_index >= 0)
            nodes[static_cast<std::size_t>(parent_index)].blocked = true;
        listing.groups.push_back({parent_index, first, kept - first});
        for (std::size_t index = first; index < kept; ++index) {
            if (nodes[index].kind != Kind::FOLDER)
                continue;
            const SharedHandle child = open_folder_at(folder, listing.name_of(nodes[index]), nodes[index].id);
            if (child)
                list(child->get(), static_cast<std::int32_t>(index), listing, cancel);
            else
                nodes[index].blocked = true;
        }
    }

    std::vector<Listing> list_all(const std::vector<std::wstring>& parts, const Cancel& cancel) const
    {
        std::vector<Listing> listings;
        for (std::vector<Held>& location : locations(parts)) {
            Listing listing;
            listing.location = std::move(location);
            list(listing.location.back().handle->get(), -1, listing, cancel);
            listings.push_back(std::move(listing));
        }
        return listings;
    }

    // Removes one entry of `folder` (found at `folder_path`) through a handle of its own,
    // when it is still what the list said: a folder the same folder (and empty, or the
    // system refuses), anything else not a folder now. Adds what went to `counts`, and
    // what could not go to its `left_behind`.
    void remove_entry(HANDLE folder, std::wstring_view folder_path, std::wstring_view name, Kind listed,
                      std::int64_t listed_id, CleanCounts& counts) const
    {
        const ULONG options = listed == Kind::FOLDER ? FILE_DIRECTORY_FILE
                              : listed == Kind::FILE ? FILE_NON_DIRECTORY_FILE
                                                     : 0;
        const UniqueHandle entry = open_at(folder, name, REMOVE_ACCESS, ANY_SHARE, options);
        if (!entry.valid()) {
            note_left_behind(counts, folder_path, name, GetLastError());
            return;
        }
        Facts facts;
        if (!facts_of(entry.get(), facts))
            return;
        const Kind now = kind_of(facts.attributes, facts.tag, folder, name);
        if (now == Kind::LEFT_ALONE || (now == Kind::FOLDER) != (listed == Kind::FOLDER))
            return;
        if (now == Kind::FOLDER && facts.id != listed_id)
            return;
        if (!delete_through(entry.get())) {
            note_left_behind(counts, folder_path, name, GetLastError());
            return;
        }
        if (now == Kind::FOLDER) {
            ++counts.folders;
        } else {
            ++counts.files;
            counts.bytes += now == Kind::FILE && facts.links <= 1 ? facts.size : 0;
        }
    }

    // Lists an entry that stayed, once however often it was tried. An entry already gone
    // is not listed, nor a folder that stayed for what it holds: what it holds is.
    void note_left_behind(CleanCounts& counts, std::wstring_view folder_path, std::wstring_view name, DWORD error) const
    {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIR_NOT_EMPTY)
            return;
        std::wstring path = std::wstring(folder_path) + L"\\" + std::wstring(name);
        if (!left_behind_paths.insert(path).second)
            return;
        if (counts.left_behind.size() < LEFT_ENTRIES_LISTED)
            counts.left_behind.push_back({std::move(path), error});
        else
            ++counts.left_behind_unlisted;
    }

    // Empties a folder bottom-up, lets go of it, then removes it; what cannot go stays, and
    // so does every folder above it.
    void remove_tree(HANDLE parent_folder, const std::wstring& parent_path, const std::wstring& name, std::int64_t id,
                     CleanCounts& counts, const std::function<bool()>& stop) const
    {
        {
            const SharedHandle folder = open_folder_at(parent_folder, name, id);
            if (!folder)
                return;
            const std::wstring path = parent_path + L"\\" + name;
            std::vector<std::pair<std::wstring, std::pair<Kind, std::int64_t>>> entries;
            read_entries(folder->get(), buffer, [&](const RawEntry& entry) {
                const bool reparse = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                const bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                entries.push_back({std::wstring(entry.name),
                                   {reparse     ? Kind::LINK
                                    : directory ? Kind::FOLDER
                                                : Kind::FILE,
                                    entry.id}});
            });
            for (const auto& [child, what] : entries) {
                if (stop())
                    return;
                if (what.first == Kind::FOLDER)
                    remove_tree(folder->get(), path, child, what.second, counts, stop);
                else
                    remove_entry(folder->get(), path, child, what.first, what.second, counts);
            }
        }
        remove_entry(parent_folder, parent_path, name, Kind::FOLDER, id, counts);
    }
};

CleanTree::CleanTree(const std::wstring& path) : _state(std::make_unique<State>())
{
    State& state = *_state;
    std::wstring full = extended_length_path(path);
    while (full.size() > 1 && full.back() == L'\\')
        full.pop_back();
    const std::size_t split = full.find_last_of(L'\\');
    std::wstring parent_path = split == std::wstring::npos ? std::wstring() : full.substr(0, split);
    state.base = split == std::wstring::npos ? full : full.substr(split + 1);
    if (parent_path.empty() || state.base.empty() || state.base.back() == L':' || state.base == L"?") {
        state.refusal = path + L" is the root of a drive: not cleaned";
        return;
    }
    if (parent_path.back() == L':')
        parent_path += L'\\';
    // The steps above the target may be links (a profile moved to another disk); the
    // target itself may not.
    state.parent.reset(CreateFileW(parent_path.c_str(), FOLDER_ACCESS, ANY_SHARE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!state.parent.valid())
        return;
    auto target = std::make_shared<UniqueHandle>(open_at(state.parent.get(), state.base, FOLDER_ACCESS, PINNED, 0));
    // A target the user may not even read (Prefetch without elevation) holds nothing the
    // user could remove.
    if (!target->valid() || !facts_of(target->get(), state.facts))
        return;
    if ((state.facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        state.refusal = path + L" is a link: not cleaned";
        return;
    }
    std::vector<wchar_t> resolved(32768);
    const DWORD length = GetFinalPathNameByHandleW(target->get(), resolved.data(), static_cast<DWORD>(resolved.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    state.real_path = length > 0 && length < resolved.size()
                          ? without_extended_prefix(std::wstring(resolved.data(), length))
                          : without_extended_prefix(full);
    state.is_file = (state.facts.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // A file target is opened again to be deleted; held here, it would refuse that.
    if (!state.is_file)
        state.root = std::move(target);
    state.exists = true;
}

CleanTree::~CleanTree() = default;

const std::wstring& CleanTree::refusal() const { return _state->refusal; }

bool CleanTree::exists() const { return _state->exists; }

const std::wstring& CleanTree::real_path() const { return _state->real_path; }

CleanCounts CleanTree::measure(const std::vector<std::wstring>& parts, const Cancel& cancel) const
{
    const State& state = *_state;
    CleanCounts counts;
    if (!state.exists)
        return counts;
    if (state.is_file) {
        if (parts.empty()) {
            counts.files = 1;
            counts.bytes = state.facts.links <= 1 ? state.facts.size : 0;
        }
        return counts;
    }
    for (Listing& listing : state.list_all(parts, cancel)) {
        std::vector<Node>& nodes = listing.nodes;
        // A folder's entries come after it, so going backwards settles every folder's
        // contents before the folder. Listings carry no link counts: a file with a second
        // name counts in full here.
        for (auto index = nodes.size(); index-- > 0;) {
            const Node& node = nodes[index];
            if (node.kind == Kind::FOLDER) {
                if (node.blocked) {
                    if (node.parent >= 0)
                        nodes[static_cast<std::size_t>(node.parent)].blocked = true;
                    continue;
                }
                ++counts.folders;
            } else {
                ++counts.files;
                counts.bytes += node.kind == Kind::FILE ? node.size : 0;
            }
        }
    }
    return counts;
}

CleanCounts CleanTree::clean(const std::vector<std::wstring>& parts, const Progress& progress, const Cancel& cancel,
                             bool* cancelled)
{
    State& state = *_state;
    CleanCounts counts;
    if (cancelled != nullptr)
        *cancelled = false;
    const std::function<bool()> stop = [&] {
        if (cancel && cancel()) {
            if (cancelled != nullptr)
                *cancelled = true;
            return true;
        }
        return false;
    };
    state.left_behind_paths.clear();
    if (!state.exists)
        return counts;

    if (state.is_file) {
        if (!parts.empty() || stop())
            return counts;
        const std::size_t split = state.real_path.find_last_of(L'\\');
        const std::wstring_view folder =
            std::wstring_view(state.real_path).substr(0, split == std::wstring::npos ? 0 : split);
        state.remove_entry(state.parent.get(), folder, state.base, Kind::FILE, state.facts.id, counts);
        if (progress)
            progress({folder, state.base, 1, 1});
        return counts;
    }

    std::vector<Listing> listings = state.list_all(parts, cancel);
    std::int64_t total = 0;
    for (const Listing& listing : listings)
        total += static_cast<std::int64_t>(listing.nodes.size());

    std::int64_t done = 0;
    for (const Listing& listing : listings) {
        // The folders held from the location down to the group's folder.
        std::vector<Held> chain = listing.location;
        const std::size_t base_depth = chain.size();
        for (const Group& group : listing.groups) {
            std::vector<std::int32_t> wanted;
            for (std::int32_t up = group.folder; up >= 0; up = listing.nodes[static_cast<std::size_t>(up)].parent)
                wanted.push_back(up);
            std::reverse(wanted.begin(), wanted.end());
            std::size_t common = 0;
            while (base_depth + common < chain.size() && common < wanted.size()
                   && chain[base_depth + common].node == wanted[common])
                ++common;
            chain.resize(base_depth + common);
            bool reachable = true;
            for (std::size_t next = common; next < wanted.size() && reachable; ++next) {
                const Node& node = listing.nodes[static_cast<std::size_t>(wanted[next])];
                const std::wstring_view name = listing.name_of(node);
                SharedHandle child = open_folder_at(chain.back().handle->get(), name, node.id);
                reachable = child != nullptr;
                if (reachable)
                    chain.push_back({child, chain.back().path + L"\\" + std::wstring(name), wanted[next]});
            }
            const Held& here = chain.back();
            for (std::size_t index = group.first; index < group.first + group.count; ++index) {
                if (stop())
                    return counts;
                const Node& node = listing.nodes[index];
                if (reachable)
                    state.remove_entry(here.handle->get(), here.path, listing.name_of(node), node.kind, node.id,
                                       counts);
                ++done;
                if (progress)
                    progress({here.path, listing.name_of(node), done, total});
            }
        }
    }

    for (const Listing& listing : listings) {
        const HANDLE location = listing.location.back().handle->get();
        std::vector<std::pair<std::wstring, std::int64_t>> folders;
        read_entries(location, state.buffer, [&](const RawEntry& entry) {
            if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                folders.emplace_back(std::wstring(entry.name), entry.id);
        });
        for (const auto& [name, id] : folders) {
            if (stop())
                return counts;
            state.remove_tree(location, listing.location.back().path, name, id, counts, stop);
        }
    }
    return counts;
}

} // namespace korvane::win32
