#include "devmodes/SiteShots.h"

#include "devmodes/RoomShots.h"
#include "fireplace/FireModel.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace RenderTest {

namespace {

constexpr int W = 1440;
constexpr int H = 900;

// The text of a number: one leading "+" is allowed and dropped (from_chars takes none),
// and no second sign may follow it.
std::optional<std::string> numberText(const QString& piece)
{
    std::string text = piece.toStdString();
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

// A whole piece as a decimal integer (an optional sign, digits, nothing else).
std::optional<long long> wholeNumber(const QString& piece)
{
    const std::optional<std::string> text = numberText(piece);
    if (!text)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// A whole piece as a decimal number ("12.5", "1e2", "inf", "nan" all read).
std::optional<double> realNumber(const QString& piece)
{
    const std::optional<std::string> text = numberText(piece);
    if (!text)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

void tell(QString* why, const QString& message)
{
    if (why)
        *why = message;
}

// A count of frames and their rate that a run can draw and a disk can hold.
bool framesFit(const char* variable, long long count, double fps, QString* why)
{
    if (count < 0 || count > maxSiteFrames) {
        tell(why, QStringLiteral("%1: the count must be from 0 to %2, not %3")
                      .arg(QLatin1String(variable)).arg(maxSiteFrames).arg(count));
        return false;
    }
    if (!std::isfinite(fps) || fps <= 0) {
        tell(why, QStringLiteral("%1: the frame rate must be a positive number, not %2")
                      .arg(QLatin1String(variable), number(fps)));
        return false;
    }
    if (count > 0 && !std::isfinite(siteTime(int(count) - 1, fps))) {
        tell(why, QStringLiteral("%1: a frame rate of %2 puts the last frame beyond any time")
                      .arg(QLatin1String(variable), number(fps)));
        return false;
    }
    return true;
}

// What one picture writes over the room's record; unset fields keep the computed value.
struct Look {
    int pileLogs = 0;
    float light = 0, intensity = 0, lit = 0, logs = 0, charAmt = 0, smoke = 0, topLog = 0.8f, dragKind = 0;
    std::optional<float> matchLit;
    std::optional<Float2> dragPos;
    float frost = 0;
};

constexpr Look coldLook {1, 0, 0, 0, 1, 0, 0, 0.8f, 0, {}, {}, 0.9f};
constexpr Look litLook {3, 1, 1, 1, 3, 0.35f, 0, 0.8f, 0, {}, {}, 0};

// Draws the view as `look` at scene time `time` and writes it under `name`; nothing when
// the view has no painting or the file cannot be written.
void picture(RoomView& view, const Look& look, float time, const QDir& out, const QString& name)
{
    view.debugPile = std::pair {look.pileLogs, 0.0f};
    std::optional<RoomUniforms> u = view.uniforms(QSize(W, H), time);
    if (!u)
        return;
    u->light = look.light;
    u->intensity = look.intensity;
    u->lit = look.lit;
    u->logs = look.logs;
    u->charAmt = look.charAmt;
    u->smoke = look.smoke;
    u->topLog = look.topLog;
    u->dragKind = look.dragKind;
    if (look.matchLit)
        u->matchLit = *look.matchLit;
    if (look.dragPos)
        u->dragPos = *look.dragPos;
    u->frost = look.frost;
    write(RoomShots::frame(view, *u), out, name);
}

} // namespace

QString siteFramesUsage() { return QStringLiteral("TOLVEK_SITE_FRAMES=scene,time,count,fps"); }

QString siteFireUsage() { return QStringLiteral("TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h"); }

float siteTime(int i, double fps) { return float(10 + i / fps); }

std::optional<SiteFramesJob> siteFramesJob(const QString& value, QString* why)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return std::nullopt;
    const std::optional<long long> count = wholeNumber(pieces[2]);
    const std::optional<double> fps = realNumber(pieces[3]);
    if (!count || !fps || !framesFit("TOLVEK_SITE_FRAMES", *count, *fps, why))
        return std::nullopt;
    SiteFramesJob job;
    job.scene = RoomScene::load(pieces[0]);
    if (!job.scene)
        return std::nullopt;
    job.time = pieces[1];
    job.count = int(*count);
    job.fps = *fps;
    return job;
}

std::optional<SiteFireJob> siteFireJob(const QString& value, QString* why)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 7)
        return std::nullopt;
    const std::optional<long long> count = wholeNumber(pieces[1]);
    const std::optional<double> fps = realNumber(pieces[2]);
    std::optional<long long> crop[4];
    for (int k = 0; k < 4; ++k) {
        crop[k] = wholeNumber(pieces[3 + k]);
        if (!crop[k])
            return std::nullopt;
    }
    if (!count || !fps || !framesFit("TOLVEK_SITE_FIRE", *count, *fps, why))
        return std::nullopt;
    SiteFireJob job;
    job.scene = RoomScene::load(pieces[0]);
    if (!job.scene)
        return std::nullopt;
    job.count = int(*count);
    job.fps = *fps;
    job.x = *crop[0];
    job.y = *crop[1];
    job.w = *crop[2];
    job.h = *crop[3];
    return job;
}

void siteFrames(const QString& value, const QDir& out, const Printer& print)
{
    QString why;
    const std::optional<SiteFramesJob> job = siteFramesJob(value, &why);
    if (!job) {
        print(siteFramesUsage());
        if (!why.isEmpty())
            std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return;
    }
    RoomView view(QSizeF(W, H), job->scene, FireModel::shared(), nullptr);
    RoomShots::drawAsDesigned(view);
    view.show(job->time);
    view.advance(30);
    const QRectF f = view.rect(job->scene->layout().firebox);

    // A log carried to the empty firebox, a lit match held in it, the fire burning.
    Look carried {0, 0, 0, 0, 0, 0, 0, 0.8f, 1, {}, Float2 {float(f.center().x() + 10), float(f.top() + 40)}, 0};
    Look match {1, 0, 0, 0, 1, 0, 0, 0.8f, 2, 1.0f, Float2 {float(f.center().x() - 30), float(f.center().y() + 10)}, 0};
    picture(view, carried, 3, out, QStringLiteral("step_log.png"));
    picture(view, match, 3, out, QStringLiteral("step_match.png"));
    picture(view, litLook, 3, out, QStringLiteral("step_burn.png"));

    for (int i = 0; i < job->count; ++i) {
        const float t = siteTime(i, job->fps);
        const QString n = QStringLiteral("%1.png").arg(i, 4, 10, QLatin1Char('0'));
        picture(view, coldLook, t, out, QStringLiteral("cold_") + n);
        picture(view, litLook, t, out, QStringLiteral("lit_") + n);
    }
    print(QStringLiteral("site frames: %1 × 2").arg(job->count));
}

void siteFire(const QString& value, const QDir& out, const Printer& print)
{
    QString why;
    const std::optional<SiteFireJob> job = siteFireJob(value, &why);
    if (!job) {
        print(siteFireUsage());
        if (!why.isEmpty())
            std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return;
    }
    const QRect crop = RoomShots::clippedCrop(job->x, job->y, job->w, job->h, QSize(W, H));
    RoomView view(QSizeF(W, H), job->scene, FireModel::shared(), nullptr);
    RoomShots::drawAsDesigned(view);
    for (const QString& time : RoomScene::timesOfDay()) {
        // From the second time on this starts a cross-fade; 30 seconds finish it.
        view.show(time);
        view.advance(30);
        view.debugPile = std::pair {3, 0.0f};
        for (int i = 0; i < job->count; ++i) {
            std::optional<RoomUniforms> u = view.uniforms(QSize(W, H), siteTime(i, job->fps));
            if (!u)
                continue;
            u->light = 1;
            u->intensity = 1;
            u->lit = 1;
            u->logs = 3;
            u->charAmt = 0.35f;
            u->smoke = 0;
            u->topLog = 0.8f;
            u->dragKind = 0;
            u->frost = 0;
            // The firelight held still: only the flames move from frame to frame.
            u->fx.x = 0.9f;
            u->fx.y = 1.0f;
            const QImage shot = RoomShots::frame(view, *u);
            if (i == 0)
                write(shot, out, time + QStringLiteral("_full.png"));
            if (crop.isEmpty())
                continue;
            write(shot.copy(crop), out, QStringLiteral("%1_%2.png").arg(time).arg(i, 4, 10, QLatin1Char('0')));
        }
    }
    print(QStringLiteral("site fire: %1 %2 frames × 5").arg(job->scene->name()).arg(job->count));
}

} // namespace RenderTest
