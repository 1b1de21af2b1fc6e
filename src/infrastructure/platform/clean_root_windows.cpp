// Qt adapter over the Windows core's clean tree.
#include "infrastructure/platform/clean_root.h"

#include "domain/user_error.h"
#include "infrastructure/platform/win32/clean_tree.h"

#include <QDir>

#include <string>
#include <vector>

namespace korvane::platform {

struct CleanRoot::State {
    std::unique_ptr<win32::CleanTree> tree;
};

namespace {

std::vector<std::wstring> native_parts(const QStringList& parts)
{
    std::vector<std::wstring> native;
    for (const QString& part : parts)
        native.push_back(QDir::toNativeSeparators(part).toStdWString());
    return native;
}

CleanTally tally_of(const win32::CleanCounts& counts)
{
    CleanTally tally{counts.bytes, counts.files, counts.folders, {}, counts.left_behind_unlisted};
    for (const win32::LeftEntry& entry : counts.left_behind)
        tally.left_behind.append({QDir::fromNativeSeparators(QString::fromStdWString(entry.path)),
                                  qt_error_string(static_cast<int>(entry.error))});
    return tally;
}

} // namespace

CleanRoot::CleanRoot(const QString& path, CleanFilter filter) : _state(std::make_unique<State>())
{
    // The filters keep other users' files and files in use: Windows keeps each user's
    // temporary folder apart and refuses to delete a file in use, so no Windows target
    // asks for one, and a target that did would be refused rather than emptied whole.
    if (filter != CleanFilter::EVERYTHING)
        throw UserError(QStringLiteral("%1: only whole folders are cleaned on this system: not cleaned").arg(path));
    _state->tree = std::make_unique<win32::CleanTree>(QDir::toNativeSeparators(path).toStdWString());
    if (!_state->tree->refusal().empty())
        throw UserError(QString::fromStdWString(_state->tree->refusal()));
}

CleanRoot::~CleanRoot() = default;

bool CleanRoot::exists() const { return _state->tree->exists(); }

QString CleanRoot::real_path() const
{
    return QDir::fromNativeSeparators(QString::fromStdWString(_state->tree->real_path()));
}

CleanTally CleanRoot::measure(const QStringList& parts, const CancelCheck& cancel) const
{
    return tally_of(_state->tree->measure(native_parts(parts), cancel));
}

CleanTally CleanRoot::clean(const QStringList& parts, const StepCallback& step, const CancelCheck& cancel,
                            bool* cancelled)
{
    win32::CleanTree::Progress progress;
    if (step) {
        progress = [&step](const win32::CleanProgress& entry) {
            step({entry.folder, entry.name, entry.done, entry.total});
        };
    }
    return tally_of(_state->tree->clean(native_parts(parts), progress, cancel, cancelled));
}

} // namespace korvane::platform
