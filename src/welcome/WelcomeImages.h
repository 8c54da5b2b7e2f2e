#pragma once

#include <QQuickImageProvider>
#include <memory>

class WelcomeArt;

// The pictures of the tour's pages, prepared in software so that every scene-graph backend
// (the live window's and the offline renderer's) shows them alike:
//   "pic/<w>x<h>/<radius>/<picture key>"  a picture cropped to fill w x h points, with
//                                         rounded corners of the radius, at twice the size
//   "icon/<name>/<rrggbbaa>"              one of our symbols in one colour
//   "shadow/<radius>/<blur>/<alpha>"      a blurred rounded rectangle for a nine-patch shadow
//   "appicon"                             the application's icon
class WelcomeImages : public QQuickImageProvider {
public:
    explicit WelcomeImages(std::shared_ptr<WelcomeArt> art);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // A picture scaled to cover w x h pixels, centred, overflow cut off, corners rounded.
    static QImage coverRounded(const QImage& image, QSize target, qreal radius);
    static QImage shadow(int radius, int blur, qreal alpha);
    // Margin of the shadow picture around its rectangle, and the nine-patch border (the
    // margin, the corner and the blur's reach inward).
    static int shadowMargin(int blur) { return blur * 3 / 2 + 1; }
    static int shadowBorder(int radius, int blur) { return shadowMargin(blur) + radius + blur; }

private:
    std::shared_ptr<WelcomeArt> art_;
};
