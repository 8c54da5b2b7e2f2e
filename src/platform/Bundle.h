#pragma once

#include <QString>
#include <optional>

// What the program knows about its own installation: identifiers compiled in,
// the executable, and the installed data folder ("share/velmora" beside the
// executable's prefix) holding Rooms, Scenes, Sounds and Leaves.
namespace Bundle {

QString identifier();
QString prototypeIdentifier();
// Build settings (BuildSettings.cpp): the version, the update feed address and the
// update signing key (base64 ed25519 public key); the feed and key are empty when this
// build has no updater.
QString version();
QString updateFeed();
QString updatePublicKey();
// Only in the test builds of the program: updates over plain http to the loopback address,
// and the update self-test's deadline from VELMORA_UPDATE_TEST_DEADLINE.
bool updateTestBuild();

// The running executable, symbolic links resolved.
QString executablePath();

// The installed data folder for an executable at the given path: <prefix>/share/velmora
// when the executable lies in <prefix>/bin and that folder exists.
std::optional<QString> installedDataDir(const QString& executablePath);
// The installed data folder of this process, worked out once.
std::optional<QString> resourcesDir();
// True when running from an installed prefix.
bool isInstalled();

// A file or folder among the installed resources ("Rooms/lodge"), or nothing.
std::optional<QString> resource(const QString& relativePath);

} // namespace Bundle
