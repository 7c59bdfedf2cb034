#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
struct wl_display;
struct wl_proxy;

// The clipboard of a wlroots compositor (sway) through its data-control protocol, on a Wayland connection of its
// own. Unlike the core Wayland clipboard and Xwayland's, it takes text from a program none of whose windows has
// the focus: what a notification's action copies.
class WaylandDataControlClipboard : public QObject {
    Q_OBJECT

public:
    // Null when there is no Wayland display, or its compositor offers no data control.
    static std::unique_ptr<WaylandDataControlClipboard> connect(QObject* parent = nullptr);
    ~WaylandDataControlClipboard() override;

    // Offers `text` as the clipboard's only contents; true when the compositor took it (the selection is ours
    // after a round trip).
    bool setText(const QString& text);
    // Whether the clipboard still holds what this object offered last.
    bool ownsSelection() const { return m_source != nullptr; }

    // For the protocol's callbacks.
    void handleSend(wl_proxy* source, const char* mimeType, int fd);
    void handleCancelled(wl_proxy* source);
    void handleSelection(wl_proxy* offer);
    void handleFinished();
    bool hasSeat() const { return m_seat != nullptr; }
    void setSeat(wl_proxy* seat) { m_seat = seat; }
    void setManager(wl_proxy* manager) { m_manager = manager; }

private:
    explicit WaylandDataControlClipboard(wl_display* display, QObject* parent);
    void dispatch();

    wl_display* m_display = nullptr;
    wl_proxy* m_registry = nullptr;
    wl_proxy* m_seat = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_device = nullptr;
    wl_proxy* m_source = nullptr;
    wl_proxy* m_offer = nullptr;
    QByteArray m_text;
    QSocketNotifier* m_notifier = nullptr;
};
