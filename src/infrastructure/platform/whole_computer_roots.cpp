/*
 * Picks the top-level folders to scan by striking names out. The mount table is first reduced to
 * the mount points of kernel-made file systems; a name is then dropped if it is a system folder or
 * one of those points. What survives keeps the order it came in, and nothing is read from disk.
 */
#include "infrastructure/platform/whole_computer_roots.h"

#include <QSet>

namespace korvane::platform {
namespace {

// File systems made up by the kernel or by services, never holding the user's files.
const QSet<QString>& pseudo_types()
{
    // tmpfs is not in this set, so a /tmp mounted that way stays a root.
    static const QSet<QString> types{
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"), QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("pstore"),     QStringLiteral("bpf"),         QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),        QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),       QStringLiteral("ramfs"),       QStringLiteral("rootfs"),
    };
    return types;
}

// The system's own folders; /proc, /sys and /dev are listed too, for the containers that
// mount them as plain tmpfs.
bool is_system_folder(const QString& name)
{
    static const QSet<QString> names{
        QStringLiteral("usr"), QStringLiteral("bin"),  QStringLiteral("sbin"), QStringLiteral("etc"),
        QStringLiteral("var"), QStringLiteral("boot"), QStringLiteral("opt"),  QStringLiteral("snap"),
        QStringLiteral("run"), QStringLiteral("proc"), QStringLiteral("sys"),  QStringLiteral("dev"),
    };
    return names.contains(name) || name.startsWith(QLatin1String("lib"));
}

// The mount table escapes a space, tab, line break and backslash as three octal digits.
QString unescaped(const QByteArray& field)
{
    constexpr int DIGITS = 3;
    QByteArray bytes;
    for (int i = 0; i < field.size(); ++i) {
        // Needs three more bytes after the backslash: "\040" is octal 40, byte 32, a space. A
        // backslash without valid octal digits is kept as it stands.
        if (field.at(i) == '\\' && i + DIGITS < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, DIGITS).toInt(&ok, 8);
            if (ok) {
                bytes.append(static_cast<char>(code));
                i += DIGITS;
                continue;
            }
        }
        bytes.append(field.at(i));
    }
    // Decoded only once all bytes are joined, since one UTF-8 character may span several bytes.
    return QString::fromUtf8(bytes);
}

} // namespace

QStringList pseudo_file_system_mounts(const QByteArray& mount_table)
{
    QStringList mounts;
    for (const QByteArray& line : mount_table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The fields used are the second, the mount point, and the third, the type. The empty
        // piece after the last line break is skipped here.
        if (fields.size() < 3)
            continue;
        if (pseudo_types().contains(QString::fromLatin1(fields.at(2))))
            mounts.append(unescaped(fields.at(1)));
    }
    return mounts;
}

QStringList linux_whole_computer_roots(const QByteArray& mount_table, const QStringList& top_level_folders)
{
    const QStringList pseudo = pseudo_file_system_mounts(mount_table);
    QStringList roots;
    for (const QString& name : top_level_folders) {
        if (is_system_folder(name))
            continue;
        const QString folder = QLatin1Char('/') + name;
        // Only an exact match drops a folder: a pseudo mount at /srv/x leaves /srv a root.
        if (pseudo.contains(folder))
            continue;
        roots.append(folder);
    }
    return roots;
}

} // namespace korvane::platform
