#include "platform/desktoppicture/XfconfDesktopPicture.h"

#include "platform/Log.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString tool = QStringLiteral("xfconf-query");
const QString channel = QStringLiteral("xfce4-desktop");
constexpr int zoomed = 5;

} // namespace

std::unique_ptr<XfconfDesktopPicture> XfconfDesktopPicture::make(std::shared_ptr<ToolRunner> runner)
{
    if (!runner || !runner->exists(tool))
        return nullptr;
    if (!runner->run(tool, {QStringLiteral("-c"), channel, QStringLiteral("-l")}).ok())
        return nullptr;
    return std::unique_ptr<XfconfDesktopPicture>(new XfconfDesktopPicture(std::move(runner)));
}

ToolRunner::Result XfconfDesktopPicture::query(const QStringList& arguments)
{
    return runner_->run(tool, QStringList{QStringLiteral("-c"), channel} + arguments);
}

// Output names ("HDMI-1") become part of a property path; anything else is left alone.
static bool usableId(const QString& id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return plain.match(id).hasMatch();
}

QStringList XfconfDesktopPicture::imageProperties(const QString& screenId)
{
    if (!usableId(screenId))
        return {};
    const ToolRunner::Result r = query({QStringLiteral("-l")});
    if (!r.ok())
        return {};
    const QRegularExpression pattern(QStringLiteral("^/backdrop/screen\\d+/monitor%1/workspace(\\d+)/last-image$")
                                         .arg(QRegularExpression::escape(screenId)));
    std::vector<std::pair<int, QString>> found;
    for (const QString& line : QString::fromUtf8(r.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = pattern.match(line.trimmed());
        if (m.hasMatch())
            found.emplace_back(m.captured(1).toInt(), line.trimmed());
    }
    std::sort(found.begin(), found.end());
    QStringList list;
    for (const auto& [workspace, property] : found)
        list << property;
    return list;
}

std::optional<QString> XfconfDesktopPicture::picture(const DesktopScreen& screen)
{
    const QStringList properties = imageProperties(screen.id);
    if (properties.isEmpty())
        return std::nullopt;
    const ToolRunner::Result r = query({QStringLiteral("-p"), properties.front()});
    if (!r.ok())
        return std::nullopt;
    const QString path = QString::fromUtf8(r.output).trimmed();
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

bool XfconfDesktopPicture::setPictures(const std::vector<PictureAssignment>& pictures)
{
    bool any = false;
    for (const PictureAssignment& p : pictures) {
        if (!usableId(p.screen.id) || !QDir::isAbsolutePath(p.file))
            continue;
        QStringList properties = imageProperties(p.screen.id);
        if (properties.isEmpty())
            properties << QStringLiteral("/backdrop/screen0/monitor%1/workspace0/last-image").arg(p.screen.id);
        for (const QString& property : properties) {
            const QString folder = property.left(property.lastIndexOf(QLatin1Char('/')));
            const QString style = folder + QStringLiteral("/image-style");
            if (p.scaling == PictureScaling::fill)
                query({QStringLiteral("-p"), style, QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"),
                       QStringLiteral("-s"), QString::number(zoomed)});
            else
                query({QStringLiteral("-p"), style, QStringLiteral("-r")});
            const bool ok = query({QStringLiteral("-p"), property, QStringLiteral("-n"), QStringLiteral("-t"),
                                   QStringLiteral("string"), QStringLiteral("-s"), p.file})
                                .ok();
            if (!ok)
                Log::debug(QStringLiteral("Velmora: xfconf-query could not set %1").arg(property));
            any = ok || any;
        }
    }
    return any;
}
