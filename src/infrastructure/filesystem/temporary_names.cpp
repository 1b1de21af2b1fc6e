/*
 * Builds and recognises the reserved names from their text alone, without looking at the disk. A
 * move's name is laid out so that its process id can be parsed back out.
 */
#include "infrastructure/filesystem/temporary_names.h"

#include <QCoreApplication>
#include <QUuid>

namespace korvane::temporary_names {
namespace {

constexpr int TOKEN_DIGITS = 12;
const QLatin1String MOVE_START(MOVE_PREFIX);
const QLatin1String MOVE_END(MOVE_SUFFIX);

} // namespace

bool is_temporary(const QString& file_name)
{
    return file_name.startsWith(QLatin1String(COMPRESS_PREFIX))
           || (file_name.startsWith(MOVE_START) && file_name.endsWith(MOVE_END));
}

bool is_temporary_folder(const QString& folder_name)
{
    return folder_name.startsWith(QLatin1String(DOWNLOAD_FOLDER_PREFIX));
}

QString new_move_partial_name()
{
    // The writer's process id lets a later run tell a partial whose writer is gone from one
    // that another run is still filling.
    return QLatin1String(MOVE_PREFIX) + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_')
           + QUuid::createUuid().toString(QUuid::Id128).left(TOKEN_DIGITS) + QLatin1String(MOVE_SUFFIX);
}

qint64 move_partial_owner(const QString& file_name)
{
    if (!file_name.startsWith(MOVE_START) || !file_name.endsWith(MOVE_END))
        return 0;
    // The prefix ends in "_" and the suffix starts with ".", so they cannot overlap and the length
    // is at least zero. For ".korvane_move_4711_ab.part" the middle is "4711_ab" and the result
    // 4711.
    const QString middle = file_name.mid(MOVE_START.size(), file_name.size() - MOVE_START.size() - MOVE_END.size());
    const int underscore = middle.indexOf(QLatin1Char('_'));
    if (underscore <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = middle.left(underscore).toLongLong(&ok);
    // Text that is no number, overflows or is not positive gives 0, so 0 never stands for a real
    // owner.
    return ok && pid > 0 ? pid : 0;
}

} // namespace korvane::temporary_names
