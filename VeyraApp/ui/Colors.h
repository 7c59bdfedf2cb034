#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// The fixed light colours every window draws with; one value each, no theming.
class Colors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor alertRed READ alertRed CONSTANT)
    Q_PROPERTY(QColor warningOrange READ warningOrange CONSTANT)
    Q_PROPERTY(QColor highlightGold READ highlightGold CONSTANT)
    Q_PROPERTY(QColor safeTeal READ safeTeal CONSTANT)
    Q_PROPERTY(QColor inkSlate READ inkSlate CONSTANT)
    Q_PROPERTY(QColor backgroundSubtle READ backgroundSubtle CONSTANT)
    Q_PROPERTY(QColor backgroundMuted READ backgroundMuted CONSTANT)
    Q_PROPERTY(QColor borderLight READ borderLight CONSTANT)
    Q_PROPERTY(QColor inactiveGray READ inactiveGray CONSTANT)
    Q_PROPERTY(QColor textTertiary READ textTertiary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textBody READ textBody CONSTANT)
    Q_PROPERTY(QColor infoBlue READ infoBlue CONSTANT)
    Q_PROPERTY(QColor alertFill READ alertFill CONSTANT)
    Q_PROPERTY(QColor alertBorder READ alertBorder CONSTANT)
    // The window background the sheets and the calendar-access window sit on.
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    // What controls and cards are filled with, and the tint of a hovered tile.
    Q_PROPERTY(QColor controlBackground READ controlBackground CONSTANT)
    Q_PROPERTY(QColor hoverTint READ hoverTint CONSTANT)

public:
    using QObject::QObject;

    // Channels from "#RRGGBB", "RGB" or "AARRGGBB" (alpha first); any other length gives a nearly invisible colour.
    static QColor fromHex(const QString& hex);
    Q_INVOKABLE QColor colorFromHex(const QString& hex) const { return fromHex(hex); }
    // The colour at another opacity (0 to 1).
    Q_INVOKABLE QColor withAlpha(const QColor& color, qreal alpha) const
    {
        QColor c = color;
        c.setAlphaF(float(alpha));
        return c;
    }

    static const QColor& alertRedColor();
    static const QColor& warningOrangeColor();
    static const QColor& highlightGoldColor();
    static const QColor& safeTealColor();
    static const QColor& inkSlateColor();

    QColor alertRed() const { return alertRedColor(); }
    QColor warningOrange() const { return warningOrangeColor(); }
    QColor highlightGold() const { return highlightGoldColor(); }
    QColor safeTeal() const { return safeTealColor(); }
    QColor inkSlate() const { return inkSlateColor(); }
    QColor backgroundSubtle() const;
    QColor backgroundMuted() const;
    QColor borderLight() const;
    QColor inactiveGray() const;
    QColor textTertiary() const;
    QColor textSecondary() const;
    QColor textBody() const;
    QColor infoBlue() const;
    QColor alertFill() const;
    QColor alertBorder() const;
    QColor windowBackground() const;
    QColor controlBackground() const;
    QColor hoverTint() const;

    static Colors* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};
