#include "platform/audio/AudioCodecs.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace AudioCodecs {

namespace {
std::atomic<bool> everLoaded{false};
}

QStringList moduleFolders(const QString& executablePath)
{
    const QDir bin = QFileInfo(executablePath).absoluteDir();
    return { bin.absolutePath(),
             QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../" VELMORA_CODECS_SUBDIR))) };
}

const Api* load(const QStringList& folders, QString* error)
{
    QStringList tried;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QLatin1String(kModuleName));
        if (!QFileInfo(path).isFile()) {
            tried << path;
            continue;
        }
        // Never closed: decoders made from it may live as long as the process.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            if (error)
                *error = QStringLiteral("the sound decoder did not load: %1").arg(QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        using Entry = const Api* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntry));
        const Api* api = entry ? entry() : nullptr;
        if (!api || api->version != kApiVersion) {
            if (error)
                *error = QStringLiteral("the sound decoder %1 is not this program's").arg(path);
            return nullptr;
        }
        everLoaded.store(true, std::memory_order_relaxed);
        return api;
    }
    if (error)
        *error = QStringLiteral("no sound decoder (looked for %1)").arg(tried.join(QStringLiteral(", ")));
    return nullptr;
}

const Api* api(QString* error)
{
    static std::once_flag once;
    static const Api* loadedApi = nullptr;
    static QString why;
    std::call_once(once, [] { loadedApi = load(moduleFolders(Bundle::executablePath()), &why); });
    if (!loadedApi && error)
        *error = why;
    return loadedApi;
}

bool loaded()
{
    return everLoaded.load(std::memory_order_relaxed);
}

} // namespace AudioCodecs
