/*
 * Reads, sets and restores XFCE's desktop pictures by running xfconf-query through the ToolRunner.
 * A screen id is checked, then matched against the listed property paths to find its monitor's
 * image properties; each image path also gives the path of its style property. settings() has to
 * be called before setPictures(), because it records the values that putBack() later compares with
 * the current ones and restores. Nothing is cached, so each call sees what the desktop holds at
 * that moment.
 */
#include "platform/desktoppicture/XfconfDesktopPicture.h"

#include "platform/Log.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString tool = QStringLiteral("xfconf-query");
const QString channel = QStringLiteral("xfce4-desktop");
constexpr int zoomed = 5;

} // namespace

// Listing the channel is the test that xfconf really answers: the tool can be installed where the
// channel does not exist. Callers get either an object with a working runner or null.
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
    // The slash is left out of the permitted characters, so an id cannot add a level to the
    // property path, and an empty id fails because at least one character is needed.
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
    // The id is escaped because a dot is allowed in it and would otherwise match any character.
    // For "HDMI-1" this accepts "/backdrop/screen0/monitorHDMI-1/workspace2/last-image" and
    // captures 2.
    const QRegularExpression pattern(QStringLiteral("^/backdrop/screen\\d+/monitor%1/workspace(\\d+)/last-image$")
                                         .arg(QRegularExpression::escape(screenId)));
    // The workspace is kept as a number so that the sort puts 2 before 10; sorted as text,
    // workspace10 would come first.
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
    // The lowest workspace speaks for the whole screen, even when other workspaces show different
    // pictures.
    const ToolRunner::Result r = query({QStringLiteral("-p"), properties.front()});
    if (!r.ok())
        return std::nullopt;
    const QString path = QString::fromUtf8(r.output).trimmed();
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

// Callers check usableId() first: imageProperties() gives an empty list for a refused id too, and
// the fallback path here would then be built from that id.
QStringList XfconfDesktopPicture::writtenProperties(const QString& screenId)
{
    QStringList properties = imageProperties(screenId);
    if (properties.isEmpty())
        properties << QStringLiteral("/backdrop/screen0/monitor%1/workspace0/last-image").arg(screenId);
    return properties;
}

std::optional<QString> XfconfDesktopPicture::value(const QString& property)
{
    const ToolRunner::Result r = query({QStringLiteral("-p"), property});
    if (!r.ok())
        return std::nullopt;
    // Just the one newline that ends the tool's output is removed. Other white space belongs to
    // the value, which putBack() compares and writes back exactly.
    QString text = QString::fromUtf8(r.output);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Replaces the last path component: ".../workspace0/last-image" becomes
// ".../workspace0/image-style".
static QString styleOf(const QString& imageProperty)
{
    return imageProperty.left(imageProperty.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/image-style");
}

QJsonObject XfconfDesktopPicture::settings(const std::vector<DesktopScreen>& screens)
{
    QJsonObject values;
    for (const DesktopScreen& screen : screens) {
        if (!usableId(screen.id))
            continue;
        for (const QString& property : writtenProperties(screen.id)) {
            for (const QString& p : {property, styleOf(property)}) {
                const auto v = value(p);
                // A property that cannot be read is recorded as null, which putBack() takes as
                // "remove it again".
                values.insert(p, v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null));
            }
        }
    }
    if (values.isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("xfconf")}, {QStringLiteral("properties"), values}};
}

// Works property by property from the recorded values, so a picture or style the user changed in
// the meantime stays, while the rest of the same monitor is still restored.
void XfconfDesktopPicture::putBack(const QJsonObject& before, const IsOurs& isOurs)
{
    if (before.value(QStringLiteral("kind")).toString() != QLatin1String("xfconf"))
        return;
    static const QRegularExpression known(
        QStringLiteral("^/backdrop/screen\\d+/monitor[A-Za-z0-9._-]+/workspace\\d+/(last-image|image-style)$"));
    const QJsonObject values = before.value(QStringLiteral("properties")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString property = it.key();
        const QRegularExpressionMatch m = known.match(property);
        if (!m.hasMatch())
            continue; // only ever the properties we write
        const bool image = m.captured(1) == QLatin1String("last-image");
        const auto now = value(property);
        if (!now)
            continue; // gone meanwhile: nothing of ours to take back
        // An image is ours by its path, a style by being exactly "5". The path is cleaned before
        // the question, as picture() does with the paths it gives.
        const bool ours = image ? QDir::isAbsolutePath(*now) && isOurs(QDir::cleanPath(*now))
                                : *now == QString::number(zoomed);
        // A value that already equals the recorded one needs no write.
        if (!ours || (it.value().isString() && it.value().toString() == *now))
            continue;
        // Null stands for a property that did not exist, so it is reset with -r; writing an empty
        // value would leave it defined.
        if (!it.value().isString()) {
            query({QStringLiteral("-p"), property, QStringLiteral("-r")});
        } else if (image) {
            query({QStringLiteral("-p"), property, QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                   QStringLiteral("-s"), it.value().toString()});
        } else {
            query({QStringLiteral("-p"), property, QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"),
                   QStringLiteral("-s"), it.value().toString()});
        }
    }
}

// True as soon as one image property was written, even if others failed. The result of writing a
// style is not counted.
bool XfconfDesktopPicture::setPictures(const std::vector<PictureAssignment>& pictures)
{
    bool any = false;
    for (const PictureAssignment& p : pictures) {
        if (!usableId(p.screen.id) || !QDir::isAbsolutePath(p.file))
            continue;
        for (const QString& property : writtenProperties(p.screen.id)) {
            const QString style = styleOf(property);
            // With fill the style is forced to 5; with another scaling it is reset, so a 5 left
            // from an earlier call does not stay.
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
