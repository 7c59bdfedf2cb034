// What the application's start is compared with: a minimal Qt Quick program that shows its tray item first, as a
// StatusNotifierItem through QSystemTrayIcon, beside one hidden Qt Quick window, and does nothing else.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QQuickWindow>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter(&pixmap).fillRect(4, 4, 14, 14, Qt::black);
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.show();
    QQuickWindow window;
    return QApplication::exec();
}
