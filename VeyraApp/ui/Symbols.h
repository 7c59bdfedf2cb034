#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// One glyph of the icon font, with an optional smaller glyph drawn on top (a lock on a shield).
struct SymbolGlyph {
    QString base;
    QString overlay;
    double overlayScale = 0.0;
    double overlayDy = 0.0;
};

// The symbol names the windows use, mapped to glyphs of the bundled icon font.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    using QObject::QObject;

    // The glyph for a name; an unknown name gives an empty glyph and one log line.
    static SymbolGlyph lookup(const QString& name);
    static QStringList names();

    Q_INVOKABLE QString glyph(const QString& name) const { return lookup(name).base; }
    Q_INVOKABLE QString overlayGlyph(const QString& name) const { return lookup(name).overlay; }
    Q_INVOKABLE double overlayScale(const QString& name) const { return lookup(name).overlayScale; }
    Q_INVOKABLE double overlayOffset(const QString& name) const { return lookup(name).overlayDy; }
    QString family() const;

    static Symbols* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};
