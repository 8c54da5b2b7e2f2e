#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The user's base folders as the XDG rules give them, read from the environment at each
// call: the variable when it holds an absolute path (a relative one is ignored), else the
// folder under $HOME; nothing when $HOME is not an absolute path either. The runtime
// folder is not here: Qt's own lookup checks its owner and mode, which this does not.
namespace XdgFolders {

std::optional<QString> configHome(); // $XDG_CONFIG_HOME, else ~/.config
std::optional<QString> dataHome();   // $XDG_DATA_HOME, else ~/.local/share
std::optional<QString> cacheHome();  // $XDG_CACHE_HOME, else ~/.cache
// The data home (when known) followed by $XDG_DATA_DIRS' absolute entries, else
// /usr/local/share and /usr/share; each once.
QStringList dataFolders();

} // namespace XdgFolders
