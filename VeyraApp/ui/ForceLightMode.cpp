#include "ForceLightMode.h"

#include "Colors.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickStyle>

using namespace Qt::StringLiterals;

QPalette ForceLightMode::lightPalette()
{
    const Colors colours;
    const QColor white(255, 255, 255);
    QPalette palette(colours.windowBackground());
    palette.setColor(QPalette::Window, colours.windowBackground());
    palette.setColor(QPalette::WindowText, colours.inkSlate());
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, colours.backgroundMuted());
    palette.setColor(QPalette::Text, colours.inkSlate());
    palette.setColor(QPalette::PlaceholderText, colours.textTertiary());
    palette.setColor(QPalette::Button, colours.backgroundMuted());
    palette.setColor(QPalette::ButtonText, colours.inkSlate());
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::ToolTipBase, white);
    palette.setColor(QPalette::ToolTipText, colours.inkSlate());
    palette.setColor(QPalette::Highlight, colours.infoBlue());
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, colours.infoBlue());
    palette.setColor(QPalette::Mid, colours.borderLight());
    palette.setColor(QPalette::Dark, colours.inactiveGray());
    palette.setColor(QPalette::Disabled, QPalette::Text, colours.textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colours.textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colours.textTertiary());
    return palette;
}

QFont ForceLightMode::font()
{
    return { u"Sans Serif"_s, 9 };
}

void ForceLightMode::apply()
{
    QQuickStyle::setStyle(u"Basic"_s);
    QGuiApplication::setPalette(lightPalette());
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(font());
}
