#pragma once

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// Whether the user asked the desktop for less motion; decorative animations stay still while it is set.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

public:
    static Motion* instance();
    static Motion* create(QQmlEngine*, QJSEngine*);

    bool reduced() const { return m_reduced; }
    // The application entry passes the desktop's setting here (and again when it changes).
    void setReduced(bool reduced);

Q_SIGNALS:
    // Fires when the desktop's reduce-motion wish changes.
    void reducedChanged();

private:
    // Private, so that QML takes the one instance through create().
    Motion() = default;
    bool m_reduced = false;
};
