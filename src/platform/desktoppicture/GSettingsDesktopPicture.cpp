#include "platform/desktoppicture/GSettingsDesktopPicture.h"

#include "platform/Log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString tool = QStringLiteral("gsettings");
const QString optionsKey = QStringLiteral("picture-options");
const QString darkKey = QStringLiteral("picture-uri-dark");
const QString ourOptions = QStringLiteral("zoom");

} // namespace

std::unique_ptr<GSettingsDesktopPicture> GSettingsDesktopPicture::make(Desktop desktop,
                                                                       std::shared_ptr<ToolRunner> runner)
{
    if (!runner || !runner->exists(tool))
        return nullptr;
    GSettingsDesktopPicture probe(desktop, runner, false);
    const ToolRunner::Result keys = runner->run(tool, {QStringLiteral("list-keys"), probe.schema()});
    if (!keys.ok())
        return nullptr;
    const QStringList list = QString::fromUtf8(keys.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!list.contains(probe.pictureKey()))
        return nullptr;
    const bool dark = desktop == Desktop::gnome && list.contains(QStringLiteral("picture-uri-dark"));
    return std::unique_ptr<GSettingsDesktopPicture>(new GSettingsDesktopPicture(desktop, std::move(runner), dark));
}

GSettingsDesktopPicture::GSettingsDesktopPicture(Desktop desktop, std::shared_ptr<ToolRunner> runner, bool darkKey)
    : desktop_(desktop), runner_(std::move(runner)), darkKey_(darkKey)
{
}

QString GSettingsDesktopPicture::schema() const
{
    switch (desktop_) {
    case Desktop::gnome:
        return QStringLiteral("org.gnome.desktop.background");
    case Desktop::cinnamon:
        return QStringLiteral("org.cinnamon.desktop.background");
    case Desktop::mate:
        return QStringLiteral("org.mate.background");
    }
    return {};
}

// MATE keeps a path, the others a URI.
QString GSettingsDesktopPicture::pictureKey() const
{
    return desktop_ == Desktop::mate ? QStringLiteral("picture-filename") : QStringLiteral("picture-uri");
}

std::optional<QString> GSettingsDesktopPicture::get(const QString& schema, const QString& key)
{
    const ToolRunner::Result r = runner_->run(tool, {QStringLiteral("get"), schema, key});
    if (!r.ok())
        return std::nullopt;
    return unquote(QString::fromUtf8(r.output).trimmed());
}

bool GSettingsDesktopPicture::set(const QString& key, const QString& value)
{
    // The value is always a quoted literal, so no file name is ever read as GVariant syntax.
    const ToolRunner::Result r = runner_->run(tool, {QStringLiteral("set"), schema(), key, quote(value)});
    if (!r.ok())
        Log::debug(QStringLiteral("Velmora: gsettings could not set %1 %2").arg(schema(), key));
    return r.ok();
}

std::optional<QString> GSettingsDesktopPicture::picture(const DesktopScreen&)
{
    QString key = pictureKey();
    if (darkKey_) {
        const auto scheme = get(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"));
        if (scheme == QStringLiteral("prefer-dark"))
            key = QStringLiteral("picture-uri-dark");
    }
    const auto value = get(schema(), key);
    if (!value)
        return std::nullopt;
    return localFile(*value);
}

std::optional<QString> GSettingsDesktopPicture::localFile(const QString& value) const
{
    if (value.isEmpty())
        return std::nullopt;
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    const QUrl url(value);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return QDir::cleanPath(url.toLocalFile());
}

QStringList GSettingsDesktopPicture::keptKeys() const
{
    QStringList keys{pictureKey()};
    if (darkKey_)
        keys << darkKey;
    keys << optionsKey;
    return keys;
}

QJsonObject GSettingsDesktopPicture::settings(const std::vector<DesktopScreen>&)
{
    QJsonObject values;
    QJsonArray unset;
    const QString path = dconfPath();
    for (const QString& key : keptKeys()) {
        const auto value = get(schema(), key);
        if (!value)
            return {}; // half a picture is no way back: nothing is kept
        values.insert(key, *value);
        // A key the user never set goes back to unset, so it keeps following the desktop's default.
        if (!path.isEmpty()) {
            const ToolRunner::Result r = runner_->run(QStringLiteral("dconf"), {QStringLiteral("read"), path + key});
            if (r.ok() && r.output.trimmed().isEmpty())
                unset.append(key);
        }
    }
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("gsettings")},
                       {QStringLiteral("schema"), schema()},
                       {QStringLiteral("keys"), values},
                       {QStringLiteral("unset"), unset}};
}

void GSettingsDesktopPicture::putBack(const QJsonObject& before, const IsOurs& isOurs)
{
    if (before.value(QStringLiteral("kind")).toString() != QLatin1String("gsettings")
        || before.value(QStringLiteral("schema")).toString() != schema())
        return;
    const QJsonObject values = before.value(QStringLiteral("keys")).toObject();
    const QJsonArray unset = before.value(QStringLiteral("unset")).toArray();
    // Only the keys this desktop has, and that we change.
    for (const QString& key : keptKeys()) {
        const QJsonValue was = values.value(key);
        if (!was.isString())
            continue;
        const bool wasUnset = unset.contains(QJsonValue(key));
        const auto now = get(schema(), key);
        if (!now || (*now == was.toString() && !wasUnset))
            continue;
        bool ours = false;
        if (key == optionsKey) {
            ours = *now == ourOptions;
        } else {
            const auto file = localFile(*now);
            ours = file && isOurs(*file);
        }
        if (!ours)
            continue;
        if (wasUnset)
            runner_->run(tool, {QStringLiteral("reset"), schema(), key});
        else
            set(key, was.toString());
    }
}

QString GSettingsDesktopPicture::dconfPath() const
{
    // Only where the settings live in dconf (its tool present, no other backend chosen).
    const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
    if ((!backend.isEmpty() && backend != "dconf") || !runner_->exists(QStringLiteral("dconf")))
        return {};
    switch (desktop_) {
    case Desktop::gnome:
        return QStringLiteral("/org/gnome/desktop/background/");
    case Desktop::cinnamon:
        return QStringLiteral("/org/cinnamon/desktop/background/");
    case Desktop::mate:
        return QStringLiteral("/org/mate/desktop/background/");
    }
    return {};
}

bool GSettingsDesktopPicture::setPictures(const std::vector<PictureAssignment>& pictures)
{
    // One picture serves every screen here: the first one asked for.
    if (pictures.empty())
        return false;
    const PictureAssignment& p = pictures.front();
    const QString value = desktop_ == Desktop::mate
                              ? p.file
                              : QUrl::fromLocalFile(p.file).toString(QUrl::FullyEncoded);
    if (p.scaling == PictureScaling::fill) {
        set(optionsKey, ourOptions);
    } else {
        runner_->run(tool, {QStringLiteral("reset"), schema(), optionsKey});
    }
    bool ok = set(pictureKey(), value);
    if (darkKey_)
        ok = set(darkKey, value) && ok;
    return ok;
}

QString GSettingsDesktopPicture::quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\'':
            out += QStringLiteral("\\'");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

std::optional<QString> GSettingsDesktopPicture::unquote(const QString& literal)
{
    if (literal.size() < 2)
        return std::nullopt;
    const QChar q = literal.front();
    if ((q != QLatin1Char('\'') && q != QLatin1Char('"')) || literal.back() != q)
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i < literal.size() - 1; ++i) {
        const QChar c = literal[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= literal.size() - 1)
            return std::nullopt;
        const QChar e = literal[i];
        switch (e.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'a': out += QChar(7); break;
        case 'b': out += QChar(8); break;
        case 'f': out += QChar(12); break;
        case 'v': out += QChar(11); break;
        case 'u':
        case 'U': {
            const int digits = e == QLatin1Char('u') ? 4 : 8;
            if (i + digits >= literal.size())
                return std::nullopt;
            bool ok = false;
            const uint code = literal.mid(i + 1, digits).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            const char32_t ch = code;
            out += QString::fromUcs4(&ch, 1);
            i += digits;
            break;
        }
        default:
            out += e; // \\, \', \" and anything else stand for themselves
        }
    }
    return out;
}
