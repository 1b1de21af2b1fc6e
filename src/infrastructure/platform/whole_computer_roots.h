#pragma once

#include <QByteArray>
#include <QStringList>

namespace korvane::platform {

// The folders a whole-computer scan walks on Linux, from the mount table (the text of
// /proc/self/mounts) and the folders directly under "/": every one except the system's
// own (/usr, /etc, /lib* ...) and those that hold a pseudo file system (proc, sysfs,
// cgroup and the like), whose "files" are the kernel's and never the user's. Pure text,
// so it runs and is tested on every system.
QStringList linux_whole_computer_roots(const QByteArray& mount_table, const QStringList& top_level_folders);

// The mount points of the pseudo file systems in a mount table, unescaped ("\040" is a
// space), in table order.
QStringList pseudo_file_system_mounts(const QByteArray& mount_table);

} // namespace korvane::platform
