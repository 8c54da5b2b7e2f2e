// Settings files: the program's own store and the earlier prototype's, read from disk,
// migrated into a fresh store and read back with the types the program expects.
#include "platform/Defaults.h"
#include "shell/Migration.h"
#include "shell/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void readAll(const Defaults& store)
{
    for (auto it = store.values().begin(); it != store.values().end(); ++it) {
        const QString key = it.key();
        (void)SettingsKeys::typeOf(key);
        (void)store.boolValue(key);
        (void)store.doubleValue(key);
        (void)store.floatValue(key);
        (void)store.stringValue(key);
        (void)store.stringMap(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto prototype = Defaults::readOnly(path);
    if (prototype)
        readAll(*prototype);

    Defaults own; // in memory: nothing written
    Migration::run(own, prototype.get(), QStringLiteral("org.velmora.Velmora"), QStringLiteral("org.tolvek.Tolvek"));
    readAll(own);

    // The own store opened from the same file: a damaged one is set aside, then cleaned up.
    {
        Defaults store(path);
        readAll(store);
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
        QFile::remove(folder.path() + QLatin1Char('/') + name);
    return 0;
}
