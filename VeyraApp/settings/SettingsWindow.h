#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

class AppState;
class QQmlEngine;
class Updater;
class Workspace;

// Owns the one settings window: made when it opens, brought forward on every request while it is open, and let go
// with its view and models once it closes, so that a closed window holds no memory; the next opening makes it anew.
class SettingsWindow : public QObject {
    Q_OBJECT

public:
    // The size the window wants; a smaller work area makes it smaller, its tabs scrolling.
    static constexpr int width = 520;
    static constexpr int height = 420;

    SettingsWindow(QQmlEngine& engine, AppState& appState, Updater& updater, Workspace& workspace,
        QString websiteAddress, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // Opens the window, or raises it when it is open.
    void show();
    // The open window; null while none is.
    QQuickWindow* window() const { return m_window; }

Q_SIGNALS:
    // Fires when a closed window and its view were deleted.
    void released();

private:
    QQuickWindow* create();
    void release();
    void deleteClosing();

    QQmlEngine& m_engine;
    AppState& m_appState;
    Updater& m_updater;
    Workspace& m_workspace;
    QString m_websiteAddress;
    QPointer<QQuickWindow> m_window;
    // A closed window until it is deleted.
    QPointer<QQuickWindow> m_closing;
};
