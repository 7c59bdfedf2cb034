#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

// The Veyra QML module is linked into programs statically and imports by its URI.
class tst_QmlModule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importsByUri()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Veyra\nQtObject {}", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
    }
};

QTEST_MAIN(tst_QmlModule)
#include "tst_QmlModule.moc"
