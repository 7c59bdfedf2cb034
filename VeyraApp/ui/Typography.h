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
    Q_PROPERTY(QFont bodyStrong READ bodyStrong CONSTANT)
    Q_PROPERTY(QFont sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(QFont captionText READ captionText CONSTANT)
    Q_PROPERTY(QFont captionMedium READ captionMedium CONSTANT)
    Q_PROPERTY(QFont captionStrong READ captionStrong CONSTANT)
    Q_PROPERTY(QFont smallText READ smallText CONSTANT)
    Q_PROPERTY(QFont smallMediumText READ smallMediumText CONSTANT)
    Q_PROPERTY(QFont smallButtonLabel READ smallButtonLabel CONSTANT)
    Q_PROPERTY(QFont badgeText READ badgeText CONSTANT)
    Q_PROPERTY(QFont chipText READ chipText CONSTANT)
    Q_PROPERTY(QFont smallPrint READ smallPrint CONSTANT)
    Q_PROPERTY(QFont smallLink READ smallLink CONSTANT)
    Q_PROPERTY(QFont stepHeadline READ stepHeadline CONSTANT)
    Q_PROPERTY(QFont displayTitle READ displayTitle CONSTANT)
    Q_PROPERTY(QFont formLabel READ formLabel CONSTANT)
    Q_PROPERTY(QFont tabLabel READ tabLabel CONSTANT)
    Q_PROPERTY(QFont overline READ overline CONSTANT)
    Q_PROPERTY(QFont pledgeDetail READ pledgeDetail CONSTANT)
    Q_PROPERTY(QFont legalBody READ legalBody CONSTANT)
    Q_PROPERTY(QFont templatePreview READ templatePreview CONSTANT)
    Q_PROPERTY(QFont bannerHeadline READ bannerHeadline CONSTANT)
    Q_PROPERTY(QFont dialogTitle READ dialogTitle CONSTANT)
    Q_PROPERTY(QFont confirmationText READ confirmationText CONSTANT)
    Q_PROPERTY(QFont shieldTitle READ shieldTitle CONSTANT)
    Q_PROPERTY(QFont shieldLabel READ shieldLabel CONSTANT)
    Q_PROPERTY(QFont shieldDetail READ shieldDetail CONSTANT)
    Q_PROPERTY(QFont countBadge READ countBadge CONSTANT)
    Q_PROPERTY(QFont separatorGlyph READ separatorGlyph CONSTANT)
    Q_PROPERTY(QFont sheetAction READ sheetAction CONSTANT)
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)
    Q_PROPERTY(QString displayFamily READ displayFamily CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)

public:
    using QObject::QObject;

    // Adds the bundled font files to the application's fonts; safe to call more than once.
    static void registerBundledFonts();

    // The rounded family at a pixel size and weight.
    static QFont rounded(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    // The system (non-rounded) design: the desktop's default sans family.
    static QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal);

    static QFont display();
    QFont displayFont() const { return display(); }
    QFont heroTitle() const { return rounded(24, QFont::DemiBold); }
    QFont stepTitle() const { return rounded(16, QFont::DemiBold); }
    QFont strongLabel() const { return rounded(14, QFont::DemiBold); }
    QFont leadText() const { return rounded(14); }
    QFont emptyStateText() const { return rounded(13); }
    QFont bodyText() const { return rounded(12); }
    QFont rowTitle() const { return rounded(12, QFont::Medium); }
    // A card's title and a filled button's label.
    QFont bodyStrong() const { return rounded(12, QFont::DemiBold); }
    // The title of a row of an onboarding card, a banner or a legal section.
    QFont sectionTitle() const { return rounded(13, QFont::DemiBold); }
    QFont captionText() const { return rounded(11); }
    QFont captionMedium() const { return rounded(11, QFont::Medium); }
    QFont captionStrong() const { return rounded(11, QFont::DemiBold); }
    QFont smallText() const { return rounded(10); }
    // Also the line under a step's buttons.
    QFont smallMediumText() const { return rounded(10, QFont::Medium); }
    QFont smallButtonLabel() const { return rounded(10, QFont::DemiBold); }
    QFont badgeText() const { return rounded(9, QFont::Bold); }
    QFont chipText() const { return rounded(9, QFont::Medium); }
    // The small print with its links.
    QFont smallPrint() const { return rounded(9.5); }
    QFont smallLink() const { return rounded(9.5, QFont::Medium); }
    QFont stepHeadline() const { return rounded(22, QFont::DemiBold); }
    QFont displayTitle() const { return rounded(26, QFont::DemiBold); }
    // The settings form's row labels and the tab captions, in the desktop's own family.
    QFont formLabel() const { return system(13); }
    QFont tabLabel() const { return system(11); }
    // The spaced capitals over a card's rows.
    QFont overline() const;
    QFont pledgeDetail() const { return rounded(10.5); }
    QFont legalBody() const { return rounded(11.5); }
    // The objection statement's preview, in the desktop's fixed-width family.
    QFont templatePreview() const
    {
        QFont font(QStringLiteral("monospace"));
        font.setPixelSize(11);
        return font;
    }
    QFont bannerHeadline() const { return rounded(13, QFont::Bold); }
    // The calendar-access window's title and its confirmation once access is granted.
    QFont dialogTitle() const { return rounded(18, QFont::DemiBold); }
    QFont confirmationText() const { return rounded(14, QFont::Medium); }
    // The privacy shield: its large title, its pill's label and its detail line.
    QFont shieldTitle() const { return rounded(16, QFont::Bold); }
    QFont shieldLabel() const { return rounded(9, QFont::DemiBold); }
    QFont shieldDetail() const { return rounded(9); }
    // The count on a tile button's corner.
    QFont countBadge() const { return rounded(8, QFont::Bold); }
    // The dot between a row's name and its time, and the action of a sheet's title bar, in the desktop's family.
    QFont separatorGlyph() const { return system(8); }
    QFont sheetAction() const { return system(12, QFont::Medium); }

    static QString roundedFamilyName();
    static QString displayFamilyName();
    static QString symbolFamilyName();
    QString roundedFamily() const { return roundedFamilyName(); }
    QString displayFamily() const { return displayFamilyName(); }
    QString symbolFamily() const { return symbolFamilyName(); }

    static Typography* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};
