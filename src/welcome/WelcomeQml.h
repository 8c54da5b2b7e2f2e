#pragma once

#include <QColor>
#include <QUrl>
#include <memory>

class QQmlEngine;
class QQmlContext;
class WelcomeArt;
class WelcomeModel;

// What the tour's pages need from outside: the state, the pictures, the appearance and the
// scene list, handed to an engine before it loads the root page. The live window and the
// offline renders load the same pages the same way.
namespace WelcomeQml {

struct Appearance {
    bool dark = false;
    QColor accent = QColor(0x30, 0x8c, 0xc6);
};

// The desktop's choice of light or dark: GTK_THEME's ":dark" variant or a "-dark" theme
// name, then the desktop's colour-scheme setting ("prefer-dark"), then its GTK theme name,
// then whether the application palette's window colour is dark.
Appearance desktopAppearance();

QUrl rootUrl();

// Installs the picture provider ("image://welcome/...") and the context objects.
void setup(QQmlEngine& engine, QQmlContext& context, WelcomeModel& model, std::shared_ptr<WelcomeArt> art,
           const Appearance& appearance);

} // namespace WelcomeQml
