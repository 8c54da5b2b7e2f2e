// The room view's input: logs dragged from the basket, matches struck on the matchbox,
// pokes, and files dropped into the fire.
#include "room/RoomView.h"

#include "shaders/GPU.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "platform/Thumbnails.h"
#include "platform/Trash.h"
#include "room/Burning.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

namespace {

double distance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return std::hypot(d.x(), d.y());
}

} // namespace

// The press alone picks the gesture: pointerDragged and pointerUp go by drag_ and never hit-test
// again. A poke acts at once and leaves drag_ as it was, so it needs no release.
void RoomView::pointerDown(QPointF p)
{
    switch (hitKind(p)) {
    case Hit::none:
        break;
    case Hit::pile:
        drag_ = Drag::log;
        dragPos_ = p;
        break;
    case Hit::matchbox:
        drag_ = Drag::match;
        matchLit_ = false;
        // Stays fixed while dragPos_ follows the pointer, so the strike is measured from the
        // press.
        strikeStart_ = p;
        dragPos_ = p;
        break;
    case Hit::fire:
        poke();
        break;
    }
}

void RoomView::pointerDragged(QPointF p)
{
    if (drag_ == Drag::none)
        return;
    dragPos_ = p;
    // Straight-line distance, not path length: from (100, 100), a move to (110, 112) is about 15.6
    // and does nothing, (112, 112) is about 17 and strikes. matchLit_ then holds until the
    // release, so the sound plays once per match and moving back does not put it out.
    if (drag_ == Drag::match && !matchLit_ && distance(p, strikeStart_) > 16) {
        matchLit_ = true;
        if (audio_)
            audio_->strike();
    }
}

void RoomView::pointerUp(QPointF p)
{
    // The firebox grown by 30 on each side, so a drop just beside the opening still counts.
    const QRectF box = rect(scene_->layout().firebox).adjusted(-30, -30, 30, 30);
    const bool inside = box.contains(p);
    switch (drag_) {
    case Drag::none:
        break;
    case Drag::log:
        // addLog runs only for a drop inside; when it returns false there is neither burst nor
        // sound.
        if (inside && model_.addLog()) {
            burst_ = 1;
            if (audio_)
                audio_->thunk();
        }
        break;
    case Drag::match:
        if (!matchLit_)
            break;   // never struck: it simply goes away
        if (inside && model_.lit)
            break;   // the fire burns already
        // A burning fire has already left the switch, so the fizzle below covers a struck match
        // released outside or over a hearth without fuel.
        if (inside && model_.fuel > 0) {
            model_.light();
            burst_ = 0.8f;
            if (audio_)
                audio_->whoosh();
        } else if (audio_) {
            audio_->fizzle();
        }
        break;
    }
    // Each break above ends here, so no gesture or lit match carries over to the next press.
    drag_ = Drag::none;
    matchLit_ = false;
}

// --- Burning ----------------------------------------------------------------------------

BurnServices& RoomView::burnServices() const
{
    return burnServices_ ? *burnServices_ : BurnServices::standard();
}

void RoomView::burn(const QStringList& paths, QPointF at)
{
    BurnServices& services = burnServices();
    const Burning::Filtered filtered = Burning::filter(paths, services.protectedPaths());
    if (filtered.files.isEmpty()) {
        if (filtered.refused) {
            const auto [message, informative] = Burning::refusalAlert(filtered);
            services.tell(message, informative);
        }
        return;
    }
    // What lies in the Trash stays there, and the user is told, also when other files burn.
    if (!filtered.inTrash.isEmpty())
        services.tell(Burning::inTrashMessage(filtered.inTrash), Burning::inTrashInformative);
    // The consent callback holds a bare this and may run after the view is gone; the weak pointer
    // must be tested before any member is touched.
    std::weak_ptr<int> alive = alive_;
    const QStringList files = filtered.files;
    services.consent([this, alive, files, at](bool toTrash) {
        // The answer is stored either way; a room switched off meanwhile burns nothing.
        if (alive.expired())
            return;
        startBurning(files, at, toTrash);
    });
}

void RoomView::startBurning(const QStringList& dropped, QPointF at, bool toTrash)
{
    BurnServices& services = burnServices();
    QStringList files = dropped;
    // Only a burn that moves files needs a trash for each; otherwise every dropped file gets its
    // turn.
    if (toTrash) {
        QStringList stay;
        for (const QString& file : dropped)
            if (!services.trashBin.hasTrash(file))
                stay << file;
        if (!stay.isEmpty()) {
            for (const QString& file : stay)
                files.removeAll(file);
            services.tell(Burning::noTrashMessage(stay), Burning::noTrashInformative);
        }
    }
    if (files.isEmpty())
        return;
    // With a limit of twelve, fifteen files give twelve papers, and the last one carries four
    // paths: its own and the three in rest.
    const int shown = std::min(int(files.size()), Burning::maxPapers);
    const QStringList rest = files.mid(shown);
    std::weak_ptr<int> alive = alive_;
    for (int i = 0; i < shown; ++i) {
        QStringList trash;
        if (toTrash) {
            trash << files[i];
            // Files past the twelfth are not pictured: they go with the last paper.
            if (i == shown - 1)
                trash << rest;
        }
        // The context object is the application, not the view, so a picture can still arrive after
        // the view has gone. The captured i keeps each paper's place in the stagger whatever order
        // the pictures come in.
        services.thumbnails.picture(files[i], Burning::pictureSide, QCoreApplication::instance(),
                                    [this, alive, at, i, trash](const QImage& image) {
                                        if (alive.expired())
                                            return;   // the room went: nothing is moved
                                        GpuTexturePtr texture = Burning::texture(image, Burning::pictureSide);
                                        if (texture) {
                                            // Linked here, before the frame that first draws a paper.
                                            const LazyPipeline* paper[] = { &GPU::shared().paper };
                                            GPU::shared().link(paper);
                                            burns_.items.push_back(paperItem(std::move(texture), at, i, trash));
                                        } else {
                                            // Without a texture there is no paper to carry the
                                            // paths, so they are handed over at once.
                                            burnServices().trash(trash);
                                        }
                                    });
    }
}

PaperBurns::Item RoomView::paperItem(GpuTexturePtr texture, QPointF from, int index, QStringList trash)
{
    const QRectF box = rect(scene_->layout().firebox);
    // Read before the texture is moved into the item. A missing texture counts as square, and a
    // zero height cannot divide.
    const double a = texture ? double(texture->width()) / std::max(texture->height(), 1) : 1.0;
    // Wide pictures are bound by width, tall ones by height. In a 400 by 300 box, an aspect of 2
    // gives 136 by 68, and 0.5 gives 63 by 126.
    const double h = std::min(box.width() * 0.34 / std::max(0.6, a), box.height() * 0.42);
    const double w = a * h;
    const int shown = pile_.shown;
    const float u = shown > 0 ? float(logTopFraction(shown)) : 0.85f;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const double r1 = -0.12 + 0.24 * double(unit(random_));

    PaperBurns::Item item;
    item.tex = std::move(texture);
    item.from = from;
    // The smaller y wins, which keeps the resting point at least half a paper's height above the
    // box's bottom.
    item.rest = QPointF(box.center().x() + box.width() * r1,
                        std::min(box.top() + box.height() * double(u) - 0.22 * h, box.bottom() - 0.5 * h));
    item.size = QSizeF(w, h);
    item.seed = unit(random_);
    item.rot0 = -0.5f + unit(random_);
    item.rot1 = -0.22f + 0.44f * unit(random_);
    item.trash = std::move(trash);
    // Later papers start further below zero: index 3 begins at minus three staggers, index 0 at
    // zero.
    item.age = -PaperBurns::stagger * float(index);
    item.landed = false;
    return item;
}
