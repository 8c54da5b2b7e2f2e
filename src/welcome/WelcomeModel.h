#pragma once

#include <QObject>
#include <functional>

// The tour's state: the page shown (0 welcome, 1 the scenes, 2 the fireplace, 3 the menu
// bar) and the action that ends the tour. The pages animate every change of `page`.
class WelcomeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
public:
    static constexpr int pageCount = 4;

    explicit WelcomeModel(int page = 0, QObject* parent = nullptr);

    int page() const { return page_; }
    // Any value is clamped to the pages that exist.
    void setPage(int page);
    // Back and Continue: the same clamp.
    Q_INVOKABLE void go(int page) { setPage(page); }
    // The last page's primary button.
    Q_INVOKABLE void finish();

    // Ends the tour; does nothing until the window sets it.
    std::function<void()> onFinish = [] {};

signals:
    void pageChanged();

private:
    int page_ = 0;
};
