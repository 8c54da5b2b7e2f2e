#pragma once

#include <QString>

// The folder a developer mode writes its files into.
namespace OutputFolder {

// Makes the folder with every missing parent and tries a file in it. Empty when files can
// be written there; otherwise one line saying what could not be written and why (a file in
// the way, no permission, a read-only file system). `option` names the mode in that line.
QString prepare(const QString& folder, const QString& option);

} // namespace OutputFolder
