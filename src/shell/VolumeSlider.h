#pragma once

#include "platform/Symbols.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

// The volume control inside a menu item: a quiet speaker, a slider from 0 to 1 and a
// loud speaker. The menu makes one per volume at every opening with the current value;
// the handler hears every step while the slider is dragged or moved by keys.
class VolumeSliderView final : public QWidget {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(float value)>;

    VolumeSliderView(float value, bool enabled, const QString& label, ChangeHandler onChange,
                     QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    // The slider's value, 0…1.
    float value() const;
    // The slider moved: hands its value to the handler.
    void changed();
    // Both icons' opacity: 1, or 0.4 while the view is disabled.
    qreal iconAlpha() const { return iconAlpha_; }
    QLabel* quieterIcon() const { return quieter_; }
    QLabel* louderIcon() const { return louder_; }

    // An icon for the symbol with its accessibility description: the icon theme's
    // picture where it has one, else our own drawing in the secondary text colour.
    static QLabel* icon(Symbol symbol, const QString& label, qreal alpha, QWidget* parent);

    QSize sizeHint() const override;

    // The slider's resolution and its key steps (5 % per arrow key, 10 % per page).
    static constexpr int steps = 1000;
    static constexpr int keyStep = 50;
    static constexpr int pageStep = 100;
    // Icon box in pixels: our 24-unit drawings show about an 11-point glyph in it.
    static constexpr int iconSize = 16;

private:
    QSlider* slider_ = nullptr;
    QLabel* quieter_ = nullptr;
    QLabel* louder_ = nullptr;
    ChangeHandler onChange_;
    qreal iconAlpha_ = 1;
};
