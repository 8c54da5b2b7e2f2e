#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

// Follows the owner of an X selection (such as the system tray's _NET_SYSTEM_TRAY_Sn) from
// XFixes selection events read on a connection of its own: nothing is asked of the server
// while nobody takes or lets go of the selection.
class SelectionWatch final : public QObject {
    Q_OBJECT
public:
    // The selection of the given name; "%1" in it stands for the screen's number. The
    // display named, or DISPLAY when empty.
    explicit SelectionWatch(const QByteArray& selection, const QByteArray& display = {}, QObject* parent = nullptr);
    ~SelectionWatch() override;

    // False without an X server or without XFixes: then nothing is ever signalled.
    bool isWatching() const;
    // Whether the selection has an owner (as last told by the server).
    bool hasOwner() const;

    // The tray's selection on the default screen.
    static QByteArray trayName() { return QByteArrayLiteral("_NET_SYSTEM_TRAY_S%1"); }

signals:
    // The selection was taken (by a new owner) or let go (its owner's window or client went).
    void ownerChanged(bool owned);

private:
    void readEvents();

    struct Private;
    std::unique_ptr<Private> d;
};
