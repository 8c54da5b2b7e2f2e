#pragma once

#include <QString>
#include <optional>

// A check of a picture file before it is shown: a file that is empty, larger than any
// painting, or not a picture at all is told apart from a missing one, with the reason.
namespace PictureFile {

// No painting the program shows comes near this; it is also Qt's limit for a decoded
// picture.
constexpr qint64 maxBytes = qint64(256) << 20;

// Why the picture at path cannot be shown ("missing", "the file is empty", …), or nothing
// when the file's header reads as a picture that fits in memory. Reads only the header.
std::optional<QString> problem(const QString& path);

} // namespace PictureFile
