#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqml.h>

// Extra space between the lines of a selectable text, which TextEdit has no property for.
class TextLineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(qreal extra READ extra WRITE setExtra NOTIFY extraChanged)

public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    qreal extra() const { return m_extra; }
    void setExtra(qreal extra);

Q_SIGNALS:
    // Fires when another text document is given.
    void documentChanged();
    // Fires when the extra line spacing changes.
    void extraChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    qreal m_extra = 0;
};
