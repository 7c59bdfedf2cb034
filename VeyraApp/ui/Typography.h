#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// The named fonts of every window: the serif word-mark font and the rounded family in fixed pixel sizes.
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont displayFont READ displayFont CONSTANT)
    Q_PROPERTY(QFont heroTitle READ heroTitle CONSTANT)
    Q_PROPERTY(QFont stepTitle READ stepTitle CONSTANT)
    Q_PROPERTY(QFont strongLabel READ strongLabel CONSTANT)
    Q_PROPERTY(QFont leadText READ leadText CONSTANT)
    Q_PROPERTY(QFont emptyStateText READ emptyStateText CONSTANT)
    Q_PROPERTY(QFont bodyText READ bodyText CONSTANT)
    Q_PROPERTY(QFont rowTitle READ rowTitle CONSTANT)
    Q_PROPERTY(QFont cardTitle READ cardTitle CONSTANT)
    Q_PROPERTY(QFont sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(QFont captionText READ captionText CONSTANT)
    Q_PROPERTY(QFont captionMedium READ captionMedium CONSTANT)
    Q_PROPERTY(QFont captionStrong READ captionStrong CONSTANT)
    Q_PROPERTY(QFont smallText READ smallText CONSTANT)
    Q_PROPERTY(QFont smallMediumText READ smallMediumText CONSTANT)
    Q_PROPERTY(QFont smallButtonLabel READ smallButtonLabel CONSTANT)
    Q_PROPERTY(QFont badgeText READ badgeText CONSTANT)
    Q_PROPERTY(QFont buttonLabel READ buttonLabel CONSTANT)
    Q_PROPERTY(QFont chipText READ chipText CONSTANT)
    Q_PROPERTY(QFont hintText READ hintText CONSTANT)
    Q_PROPERTY(QFont smallPrint READ smallPrint CONSTANT)
    Q_PROPERTY(QFont smallLink READ smallLink CONSTANT)
    Q_PROPERTY(QFont stepHeadline READ stepHeadline CONSTANT)
    Q_PROPERTY(QFont displayTitle READ displayTitle CONSTANT)
    Q_PROPERTY(QFont formLabel READ formLabel CONSTANT)
    Q_PROPERTY(QFont tabLabel READ tabLabel CONSTANT)
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)
    Q_PROPERTY(QString displayFamily READ displayFamily CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)

public:
    using QObject::QObject;

    // Adds the bundled font files to the application's fonts; safe to call more than once.
    static void registerBundledFonts();

    // The rounded family at a pixel size and weight; for the views that need a size of their own.
    static QFont rounded(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    Q_INVOKABLE QFont roundedFont(qreal pixelSize, int weight = QFont::Normal) const
    {
        return rounded(pixelSize, QFont::Weight(weight));
    }
    // The system (non-rounded) design: the desktop's default sans family.
    static QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    Q_INVOKABLE QFont systemFont(qreal pixelSize, int weight = QFont::Normal) const
    {
        return system(pixelSize, QFont::Weight(weight));
    }

    static QFont display();
    QFont displayFont() const { return display(); }
    QFont heroTitle() const { return rounded(24, QFont::DemiBold); }
    QFont stepTitle() const { return rounded(16, QFont::DemiBold); }
    QFont strongLabel() const { return rounded(14, QFont::DemiBold); }
    QFont leadText() const { return rounded(14); }
    QFont emptyStateText() const { return rounded(13); }
    QFont bodyText() const { return rounded(12); }
    QFont rowTitle() const { return rounded(12, QFont::Medium); }
    QFont cardTitle() const { return rounded(12, QFont::DemiBold); }
    // The title of a row of an onboarding card, a banner or a legal section.
    QFont sectionTitle() const { return rounded(13, QFont::DemiBold); }
    QFont captionText() const { return rounded(11); }
    QFont captionMedium() const { return rounded(11, QFont::Medium); }
    QFont captionStrong() const { return rounded(11, QFont::DemiBold); }
    QFont smallText() const { return rounded(10); }
    QFont smallMediumText() const { return rounded(10, QFont::Medium); }
    QFont smallButtonLabel() const { return rounded(10, QFont::DemiBold); }
    QFont badgeText() const { return rounded(9, QFont::Bold); }
    QFont buttonLabel() const { return rounded(12, QFont::DemiBold); }
    QFont chipText() const { return rounded(9, QFont::Medium); }
    // The line under a step's buttons, and the small print with its links.
    QFont hintText() const { return rounded(10, QFont::Medium); }
    QFont smallPrint() const { return rounded(9.5); }
    QFont smallLink() const { return rounded(9.5, QFont::Medium); }
    QFont stepHeadline() const { return rounded(22, QFont::DemiBold); }
    QFont displayTitle() const { return rounded(26, QFont::DemiBold); }
    // The settings form's row labels and the tab captions, in the desktop's own family.
    QFont formLabel() const { return system(13); }
    QFont tabLabel() const { return system(11); }

    static QString roundedFamilyName();
    static QString displayFamilyName();
    static QString symbolFamilyName();
    QString roundedFamily() const { return roundedFamilyName(); }
    QString displayFamily() const { return displayFamilyName(); }
    QString symbolFamily() const { return symbolFamilyName(); }

    static Typography* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};
