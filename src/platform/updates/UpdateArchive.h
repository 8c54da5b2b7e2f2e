#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// An update package: a tar archive (optionally gzip-compressed) laid out like the
// installed program, with its version beside it:
//   VERSION              the package's version, one line
//   bin/velmora          the program
//   share/velmora/...    its data folder
// Only regular files and folders are taken: a link, a device, a path that leaves the
// package's folder or anything outside that layout refuses the whole package.
namespace UpdateArchive {

// Unpacks `package` into `folder` (existing and empty). Returns the package's version,
// or nothing with the reason in *why (the folder may then hold part of the package).
std::optional<QString> unpack(const QByteArray& package, const QString& folder, QString* why);

// The entry's path inside the package, cleaned ("./a//b/" -> "a/b"); nothing when it is
// absolute or climbs out with "..".
std::optional<QString> cleanPath(const QString& path);

} // namespace UpdateArchive
