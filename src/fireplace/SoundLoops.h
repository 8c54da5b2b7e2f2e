#pragma once

#include <QString>
#include <optional>

// Where looped ambience recordings are found: "Sounds/<name>.m4a" among the installed
// resources, then "sounds/<name>.m4a" in the development assets.
namespace SoundLoops {

// A loop name is a plain file name stem: names come from room layout files, and none
// may reach outside the sounds folder.
bool isValidName(const QString& name);

// The first of the two candidates that exists, or nothing.
std::optional<QString> find(const QString& name);
// The same rule with the folders given (tests name the assets folder directly).
std::optional<QString> findIn(const QString& name, const std::optional<QString>& resourcesDir,
                              const QString& devAssetsDir);

} // namespace SoundLoops
