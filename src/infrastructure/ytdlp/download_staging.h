#pragma once

#include "domain/entities/app_settings.h"
#include "infrastructure/filesystem/temporary_names.h"

#include <QString>

#include <optional>

// Where a download is made before it is put in place. Each download has a hidden folder of
// its own inside its target folder, so two downloads of the same title never write, find
// or rename each other's files, and a failure leaves nothing under a user-visible name.
// The folder is on the target's file system, so putting the file in place is a rename.
// Plain functions without state: callable from any thread.
namespace korvane::download_staging {

// The name every staging folder begins with.
inline const QString PREFIX = QLatin1String(temporary_names::DOWNLOAD_FOLDER_PREFIX);

// The folder a download goes to: `output_dir`, else the settings' download folder, else
// the default one; absolute.
QString target_folder(const AppSettings& settings, const std::optional<QString>& output_dir);

// The staging folder of the download named `key` in `target`. The same key gives the same
// folder, so a later attempt finds the partial file an earlier one left.
QString folder_for(const QString& target, const QString& key);

// Makes the staging folder of `key` in `target`, marked as this process's while it lives,
// so that no other run takes it for one left behind. Returns the folder, or an empty text
// when it cannot be made.
QString claim(const QString& target, const QString& key);

// Removes the staging folders in `target` that no running process owns: what a download
// left when its program was killed. A folder kept for later (keep_for_later) stays. Returns
// how many went.
int remove_abandoned(const QString& target);

// Marks a staging folder as left on purpose, to be continued by a later run of the
// program: remove_abandoned spares it until a download claims it again or discards it.
void keep_for_later(const QString& staging);

// Removes the staging folder of `key` with whatever it holds; nothing when there is none.
void discard(const AppSettings& settings, const std::optional<QString>& output_dir, const QString& key);

} // namespace korvane::download_staging
