#pragma once

#include <QObject>

#include <memory>

class QWindow;

// Whether other windows hide a window of ours entirely: the X server's visibility state of
// the window (VisibilityNotify), read on a connection of our own. A window that is not
// mapped counts as hidden. Under a compositing manager the server keeps every window's
// contents, so it may never report a window hidden: callers treat "not occluded" as "may
// be seen".
class WindowOcclusion final : public QObject {
    Q_OBJECT
public:
    // Follows the native window of `window` (made here when it has none yet). Off X11 the
    // window never counts as occluded.
    explicit WindowOcclusion(QWindow* window, QObject* parent = nullptr);
    ~WindowOcclusion() override;

    bool isOccluded() const;

signals:
    void occludedChanged(bool occluded);

private:
    void readEvents();

    struct Private;
    std::unique_ptr<Private> d;
};
