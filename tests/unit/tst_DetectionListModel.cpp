#include "state/presenters/DetectionListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Rows named by their ids, given as one text of ids apart by spaces; a "!" after an id changes that row's text.
QList<DetectionRow> rows(const QString& idsBySpaces)
{
    QList<DetectionRow> result;
    for (const QString& part : idsBySpaces.split(u' ', Qt::SkipEmptyParts)) {
        DetectionRow row;
        row.id = QString(part).remove(u'!');
        row.title = part;
        result.append(row);
    }
    return result;
}

QString titles(const DetectionListModel& model)
{
    QStringList result;
    for (int i = 0; i < model.rowCount(); ++i)
        result.append(model.index(i).data(DetectionListModel::TitleRole).toString());
    return result.join(u' ');
}
} // namespace

class tst_DetectionListModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appliesChangesInPlace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("resets");
        QTest::newRow("the same list changes nothing") << u"a b c"_s << u"a b c"_s << 0 << 0 << 0 << 0;
        QTest::newRow("a row added in the middle") << u"a c"_s << u"a b c"_s << 1 << 0 << 0 << 0;
        QTest::newRow("rows added at both ends") << u"b"_s << u"a b c d"_s << 2 << 0 << 0 << 0;
        QTest::newRow("a block removed in one step") << u"a b c d e"_s << u"a e"_s << 0 << 1 << 0 << 0;
        QTest::newRow("removed and added at once") << u"a b c"_s << u"b x c y"_s << 2 << 1 << 0 << 0;
        QTest::newRow("a row whose text changed") << u"a b c"_s << u"a b! c"_s << 0 << 0 << 1 << 0;
        QTest::newRow("emptied") << u"a b"_s << QString() << 0 << 1 << 0 << 0;
        QTest::newRow("rows that swapped places rebuild the list") << u"a b c"_s << u"c b a"_s << 0 << 0 << 0 << 1;
        QTest::newRow("a repeated identity rebuilds the list") << u"a b"_s << u"a a b"_s << 0 << 0 << 0 << 1;
    }
    void appliesChangesInPlace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, changed);
        QFETCH(int, resets);
        DetectionListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy rebuilds(&model, &QAbstractItemModel::modelReset);
        model.setRows(rows(after));
        QCOMPARE(titles(model), after);
        QCOMPARE(insertions.size(), inserted);
        QCOMPARE(removals.size(), removed);
        QCOMPARE(changes.size(), changed);
        QCOMPARE(rebuilds.size(), resets);
    }

    void kindsKeepTheirOwnIdentities()
    {
        // A banner and a participant may carry the same identifier text; they are different rows.
        DetectionListModel model;
        QList<DetectionRow> list = rows(u"x"_s);
        list.append(list.first());
        list.last().kind = DetectionRow::Kind::participant;
        QSignalSpy rebuilds(&model, &QAbstractItemModel::modelReset);
        model.setRows(list);
        QCOMPARE(model.count(), 2);
        QCOMPARE(rebuilds.size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_DetectionListModel)
#include "tst_DetectionListModel.moc"
