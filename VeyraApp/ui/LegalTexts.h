#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// One part of a legal document; the first part of each document has no heading.
struct LegalSection {
    QString heading;
    QString body;
};

// The built-in privacy policy and terms of service, built once per process.
class LegalTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Lists of { "heading": string, "body": string }, in reading order.
    Q_PROPERTY(QVariantList privacyPolicy READ privacyPolicy CONSTANT)
    Q_PROPERTY(QVariantList termsOfService READ termsOfService CONSTANT)

public:
    using QObject::QObject;

    static const QList<LegalSection>& privacyPolicySections();
    static const QList<LegalSection>& termsOfServiceSections();
    static QString contactAddress();
    static QString termsAddress();

    QVariantList privacyPolicy() const;
    QVariantList termsOfService() const;

    static LegalTexts* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};
