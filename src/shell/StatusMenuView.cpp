/*
 * Turns the menu records into a live QMenu by walking them level by level. fill makes one key
 * filter for the whole menu, and fillLevel adds each record as a separator, a slider widget, a
 * submenu or a plain action, calling itself for submenus. The Qt objects made here belong to the
 * menu tree, while the callbacks keep a reference to the MenuActions and copies of the record's
 * values. The records may therefore go once fill returns, but the MenuActions may not.
 */
#include "shell/StatusMenuView.h"

#include "shell/MenuActions.h"
#include "shell/VolumeSlider.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

namespace {

// Dynamic property that keeps the raw title, since an action's text carries indentation and
// doubled ampersands.
const char* const titleProperty = "menuTitle";

// Items that pick one of several values rather than flip a switch.
bool isChoice(MenuAction action)
{
    // An action listed neither here nor in isToggle is checkable only while its record is checked,
    // so a new choice or toggle needs an entry in one of the two lists to show its off state.
    switch (action) {
    case MenuAction::setLofi:
    case MenuAction::setScene:
    case MenuAction::setSpeed:
    case MenuAction::setSnowAmount:
    case MenuAction::setRoomTime:
        return true;
    default:
        return false;
    }
}

bool isToggle(MenuAction action)
{
    switch (action) {
    case MenuAction::toggleLofiEffect:
    case MenuAction::toggleLofiSound:
    case MenuAction::toggleLofiSoundLayer:
    case MenuAction::toggleAutoUpdates:
    case MenuAction::toggleFrost:
    case MenuAction::toggleSnow:
    case MenuAction::toggleSound:
    case MenuAction::toggleRainSound:
    case MenuAction::toggleRoom:
    case MenuAction::toggleBurnToTrash:
        return true;
    default:
        return false;
    }
}

// Key equivalents act while the menu is open, as its items show them. (Qt does not run
// the shortcuts of a menu that pops up on its own, outside any window.)
class KeyEquivalents final : public QObject {
public:
    KeyEquivalents(QMenu& root, QObject* parent) : QObject(parent), root_(&root) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !root_)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning false leaves the key to the menu, so arrows, Enter and Escape keep working.
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        // The whole combination has to match: Ctrl+Shift+Q does not find an item stored as Ctrl+Q.
        // Searching from the root also reaches items in submenus that are not open.
        QAction* action = find(*root_, QKeySequence(key->keyCombination()));
        if (!action || !action->isEnabled())
            return false;
        // Close every open level of the menu first, as choosing an item does.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The action is used after the levels have closed, so closing must not delete the menu on
        // the spot.
        action->trigger();
        return true;
    }

private:
    // Searches depth first in menu order. The first match ends the search even if it is disabled,
    // so the same key further down is not reached.
    static QAction* find(QMenu& menu, const QKeySequence& keys)
    {
        for (QAction* action : menu.actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == keys)
                return action;
            if (QMenu* sub = action->menu())
                if (QAction* inner = find(*sub, keys))
                    return inner;
        }
        return nullptr;
    }

    QPointer<QMenu> root_;
};

QString shownText(const MenuItem& item)
{
    QString text;
    for (int i = 0; i < item.indent; ++i)
        text += StatusMenuView::indentText;
    return text + StatusMenuView::escaped(item.title);
}

} // namespace

namespace StatusMenuView {

QString escaped(const QString& title)
{
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString titleOf(const QAction& action) { return action.property(titleProperty).toString(); }

static void fillLevel(QMenu& menu, const MenuItems& items, MenuActions& actions, KeyEquivalents& keys);

void fill(QMenu& menu, const MenuItems& items, MenuActions& actions)
{
    auto* keys = new KeyEquivalents(menu, &menu);
    fillLevel(menu, items, actions, *keys);
}

static void fillLevel(QMenu& menu, const MenuItems& items, MenuActions& actions, KeyEquivalents& keys)
{
    // Qt sends key presses to the innermost open popup, so each level needs the filter, not just
    // the root.
    menu.installEventFilter(&keys);
    // Choices amount to a radio group per menu (the model gives their checks).
    QActionGroup* choices = nullptr;
    for (const MenuItem& item : items) {
        if (item.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        if (item.isSlider()) {
            auto* action = new QWidgetAction(&menu);
            const MenuSlider slider = item.slider;
            // Copied because the slider can move long after the records are gone.
            const MenuArgument argument = item.argument;
            auto* view = new VolumeSliderView(item.value, item.enabled, item.title,
                                              [&actions, slider, argument](float value) {
                                                  actions.slide(slider, argument, value);
                                              });
            // The action takes ownership of the view.
            action->setDefaultWidget(view);
            action->setText(escaped(item.title));
            action->setProperty(titleProperty, item.title);
            menu.addAction(action);
            continue;
        }
        if (item.opensSubmenu) {
            QMenu* sub = menu.addMenu(shownText(item));
            QAction* action = sub->menuAction();
            action->setProperty(titleProperty, item.title);
            action->setEnabled(item.enabled);
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // The recursive call shares the key filter but starts without a choice group, so
            // choices in a submenu do not uncheck those of its parent.
            fillLevel(*sub, item.submenu, actions, keys);
            continue;
        }

        QAction* action = menu.addAction(shownText(item));
        action->setProperty(titleProperty, item.title);
        action->setEnabled(item.enabled);
        if (isChoice(item.action)) {
            // Made at the first choice of the level. Being exclusive, the group leaves at most one
            // of the level's choices checked; if several records were checked, the last would win.
            if (!choices) {
                choices = new QActionGroup(&menu);
                choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            action->setCheckable(true);
            choices->addAction(action);
        } else {
            action->setCheckable(item.checked || isToggle(item.action));
        }
        // This emits toggled, not triggered, so filling the menu performs no action.
        action->setChecked(item.checked);
        // Qt's codes for Latin letters are those of the capitals: 'q' (0x71) is raised to 'Q'
        // (0x51), which is Qt::Key_Q.
        if (!item.key.isNull())
            action->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(item.key.toUpper().unicode()))));
        if (item.action != MenuAction::none) {
            const MenuAction what = item.action;
            const MenuArgument argument = item.argument;
            QObject::connect(action, &QAction::triggered, &menu,
                             [&actions, what, argument] { actions.perform(what, argument); });
        }
    }
}

} // namespace StatusMenuView
