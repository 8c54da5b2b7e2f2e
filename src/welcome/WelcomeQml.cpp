/*
 * Prepares a QML engine for the tour's pages. desktopAppearance works out dark or light and the
 * accent colour, and setup places these in the context beside the model, the picture store and the
 * scene list, then registers the image provider. Call setup before loading rootUrl, because the
 * pages' bindings look these names up as they are first evaluated.
 */
#include "welcome/WelcomeQml.h"

#include "scenes/LofiCatalog.h"
#include "welcome/WelcomeArt.h"
#include "welcome/WelcomeImages.h"
#include "welcome/WelcomeModel.h"

#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>

namespace WelcomeQml {

namespace {

// Blocks the caller for up to 1.5 seconds. A missing program, a timeout or a failing exit all
// return an empty string, which callers treat as no answer.
QString gsetting(const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
    if (!p.waitForFinished(1500) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QString value = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // String values arrive in single quotes: 'prefer-dark' becomes prefer-dark. The length check
    // keeps a lone quote from counting as a pair.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool darkThemeName(const QString& name) { return name.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive); }

} // namespace

// The first source that answers wins: GTK_THEME, the colour scheme, the theme's name, then the
// palette. A scheme other than the two preferences falls through to the theme name. The accent is
// set before any early return, so it comes from the palette in every case.
Appearance desktopAppearance()
{
    Appearance a;
    a.accent = QGuiApplication::palette().color(QPalette::Highlight);
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    if (!gtkTheme.isEmpty()) {
        // Accepts both the variant form "Adwaita:dark" and a name such as "Adwaita-dark".
        a.dark = gtkTheme.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive) || darkThemeName(gtkTheme);
        return a;
    }
    const QString scheme = gsetting(QStringLiteral("color-scheme"));
    if (scheme == QLatin1String("prefer-dark")) {
        a.dark = true;
        return a;
    }
    if (scheme == QLatin1String("prefer-light"))
        return a;
    if (const QString theme = gsetting(QStringLiteral("gtk-theme")); !theme.isEmpty()) {
        a.dark = darkThemeName(theme);
        return a;
    }
    a.dark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    return a;
}

QUrl rootUrl() { return QUrl(QStringLiteral("qrc:/welcome/WelcomeView.qml")); }

// The context does not own the model, which must outlive its use by the pages.
void setup(QQmlEngine& engine, QQmlContext& context, WelcomeModel& model, std::shared_ptr<WelcomeArt> art,
           const Appearance& appearance)
{
    QVariantList scenes;
    for (const LofiSpec& spec : LofiCatalog::all())
        scenes.push_back(QVariantMap{{QStringLiteral("id"), spec.id},
                                     {QStringLiteral("title"), spec.title},
                                     {QStringLiteral("style"), spec.style}});
    context.setContextProperty(QStringLiteral("tour"), &model);
    // The context gets a bare pointer, taken before `art` is moved from below. The provider's
    // shared pointer then keeps the store alive, and the engine owns the provider.
    context.setContextProperty(QStringLiteral("art"), art.get());
    context.setContextProperty(QStringLiteral("scenes"), scenes);
    context.setContextProperty(QStringLiteral("darkAppearance"), appearance.dark);
    context.setContextProperty(QStringLiteral("accentColor"), appearance.accent);
    engine.addImageProvider(QStringLiteral("welcome"), new WelcomeImages(std::move(art)));
}

} // namespace WelcomeQml
