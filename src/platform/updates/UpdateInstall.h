#pragma once

#include <QString>
#include <functional>

// Puts an unpacked update in the place of the installed program: <prefix>/bin/velmora and
// its data folder <prefix>/share/velmora. Each of the two is swapped in with one atomic
// rename; when the second swap fails the first is swapped back, so the program and its
// data never stay from different versions.
namespace UpdateInstall {

// A fresh folder for unpacking an update beside the installed program (on the same file
// system, so that the swaps are renames): <prefix>/share/.velmora-update-XXXXXX. Empty
// when it cannot be made, with the reason in *why.
QString makeStagingFolder(const QString& prefix, QString* why);

// Swaps two paths atomically (both must exist). Tests replace it to make a swap fail.
using Swap = std::function<bool(const QString& a, const QString& b, QString* why)>;
bool exchange(const QString& a, const QString& b, QString* why);

// Installs the unpacked package in `staging` (bin/velmora, share/velmora) over `prefix`.
// On success the staging folder holds the old program and is removed; on failure the
// installed program is as it was. False with the reason in *why.
bool install(const QString& staging, const QString& prefix, QString* why, const Swap& swap = exchange);

// Whether the installed program at `prefix` may be replaced by this user.
bool replaceable(const QString& prefix);

} // namespace UpdateInstall
