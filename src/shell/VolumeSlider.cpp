#include "shell/VolumeSlider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace {

// A slider that leaves Up and Down to the menu around it, so that the keyboard can
// still walk the menu past a volume item; Left, Right, Page Up/Down, Home and End move it.
class MenuVolumeSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            event->ignore();
            return;
        }
        QSlider::keyPressEvent(event);
    }
};

QPixmap withAlpha(const QPixmap& pixmap, qreal alpha)
{
    if (alpha >= 1 || pixmap.isNull())
        return pixmap;
    QPixmap out(pixmap.size());
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(alpha);
    painter.drawPixmap(0, 0, pixmap);
    return out;
}

} // namespace

VolumeSliderView::VolumeSliderView(float value, bool enabled, const QString& label, ChangeHandler onChange,
                                   QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)), iconAlpha_(enabled ? 1.0 : 0.4)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(26);

    slider_ = new MenuVolumeSlider(Qt::Horizontal, this);
    slider_->setRange(0, steps);
    slider_->setSingleStep(keyStep);
    slider_->setPageStep(pageStep);
    slider_->setTracking(true);  // report every step while dragging, not only on release
    const float clamped = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    slider_->setValue(static_cast<int>(std::lround(clamped * steps)));
    slider_->setEnabled(enabled);
    slider_->setAccessibleName(label);
    slider_->setMinimumWidth(140);
    slider_->setFocusPolicy(Qt::StrongFocus);
    // The menu gives keyboard focus to an item's widget only when it takes focus; the
    // slider then takes the keys.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(slider_);
    setEnabled(true);  // the icons' dimming shows the state; the slider itself refuses input
    connect(slider_, &QSlider::valueChanged, this, [this] { changed(); });

    quieter_ = icon(Symbol::speakerQuiet, QStringLiteral("Quieter"), iconAlpha_, this);
    louder_ = icon(Symbol::speakerLoud, QStringLiteral("Louder"), iconAlpha_, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 0, 16, 0);
    layout->setSpacing(6);
    layout->addWidget(quieter_, 0, Qt::AlignVCenter);
    layout->addWidget(slider_, 1, Qt::AlignVCenter);
    layout->addWidget(louder_, 0, Qt::AlignVCenter);
}

float VolumeSliderView::value() const { return static_cast<float>(slider_->value()) / steps; }

void VolumeSliderView::changed()
{
    if (onChange_)
        onChange_(value());
}

QSize VolumeSliderView::sizeHint() const { return {240, 26}; }

QLabel* VolumeSliderView::icon(Symbol symbol, const QString& label, qreal alpha, QWidget* parent)
{
    auto* view = new QLabel(parent);
    view->setAccessibleName(label);
    view->setAccessibleDescription(label);
    view->setFixedSize(iconSize, iconSize);
    view->setAlignment(Qt::AlignCenter);

    const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    QPixmap pixmap;
    const QIcon theme = Symbols::themeIcon(symbol);
    if (!theme.isNull()) {
        pixmap = theme.pixmap(QSize(iconSize, iconSize), ratio);
    } else {
        // Our drawing in the secondary text colour (the text colour, half strength).
        QColor ink = parent ? parent->palette().color(QPalette::WindowText)
                            : QApplication::palette().color(QPalette::WindowText);
        ink.setAlphaF(0.6f);
        pixmap = Symbols::tinted(symbol, iconSize, ink, ratio);
    }
    // A missing picture leaves the icon empty.
    view->setPixmap(withAlpha(pixmap, alpha));
    return view;
}
