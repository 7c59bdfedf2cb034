#pragma once

#include <QObject>
#include <memory>

class QQmlEngine;
class SingleInstance;

// The application entry: builds the services, the one application state, the delegate, the tray icon and the
// popover, and wires them together. The only place that names the Linux implementations.
class VeyraAppApp : public QObject {
    Q_OBJECT

public:
    explicit VeyraAppApp(SingleInstance& singleInstance, QObject* parent = nullptr);
    ~VeyraAppApp() override;

    // Finishes launching: offers the tray icon and schedules the first-run check.
    void start();

    // How the windows are drawn; before the application object exists.
    static void chooseRenderer();
    // Gives back to the system what closed windows let go: the views' script objects and types, and the freed heap.
    static void returnMemory(QQmlEngine& engine);

private:
    void comeForward();
    void showSettings();
    void postTrayMissingNotification();

    struct Parts;
    std::unique_ptr<Parts> d;
};
