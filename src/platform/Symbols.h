#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The small pictures the program shows for its status and its volume sliders. They are
// drawn by us (SVG files in the program's resources, single colour, meant to be tinted);
// where the user's icon theme has a matching icon it may be preferred.
enum class Symbol { cup, flame, snowflake, speakerQuiet, speakerLoud };

namespace Symbols {

// The symbol's drawing among the program's resources.
QString resourcePath(Symbol symbol);

// The symbol in one colour, `size` device-independent pixels square; a null pixmap when
// the drawing cannot be read.
QPixmap tinted(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio = 1);

// The status icon for a tray: a light glyph with a dark rim, so that it reads on light
// and dark panels alike (we cannot know the panel's colour), at the usual tray sizes.
QIcon trayIcon(Symbol symbol);

// The icon theme's picture for the symbol (the speakers: "audio-volume-low" and
// "audio-volume-high", their symbolic forms first); null when the theme has none.
QIcon themeIcon(Symbol symbol);

} // namespace Symbols
