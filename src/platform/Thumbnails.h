#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Pictures of files, as a file manager shows them: the freedesktop.org thumbnail cache (when
// its thumbnail is current), else the file itself decoded small when it is a picture, else
// the icon of its type from the icon theme, else a drawn sheet (a folder for folders).
class Thumbnailer {
public:
    virtual ~Thumbnailer() = default;
    // Makes the picture of a file away from the main thread and hands it to `done` on the
    // main thread while `context` lives; a null image when none could be made. Pictures are
    // at most maxSide pixels on their longer side, never enlarged.
    virtual void picture(const QString& path, int maxSide, QObject* context, std::function<void(QImage)> done) = 0;
};

class FileThumbnailer final : public Thumbnailer {
public:
    // Where pictures come from, read on the main thread and handed to the worker.
    struct Sources {
        QString cacheHome;      // $XDG_CACHE_HOME, else ~/.cache
        QStringList iconRoots;  // folders holding icon themes, in order
        QStringList themes;     // theme names to look in, in order
    };
    static Sources currentSources();

    void picture(const QString& path, int maxSide, QObject* context, std::function<void(QImage)> done) override;

    // The whole chain, on the calling thread (never the main thread in the program).
    static QImage pictureNow(const QString& path, int maxSide, const Sources& sources);
    // Each step; a null image when it has nothing.
    static QImage cachedThumbnail(const QString& path, int maxSide, const QString& cacheHome);
    static QImage decoded(const QString& path, int maxSide);
    static QImage themeIcon(const QString& path, int maxSide, const Sources& sources);
    static QImage drawnSheet(int maxSide, bool folder);
    // The file's entry name in the thumbnail cache: the MD5 of its file URI, in hex.
    static QString cacheName(const QString& absolutePath);
};
