// A native meeting window whose participant list changes on command, for checking that what a reader keeps of
// it across scans stays true.
//
//   app_changing_meeting [--kind widgets|quick|itemview] [--rows N] [--seed N]
//
// widgets: a banner label and a list of row widgets (the name's label and a mute button); quick: a banner text
// and a Repeater of texts over a model; itemview: a banner label and a QListView over a QStandardItemModel.
// The list starts with "Participant 1" to "Participant N". Commands come on standard input, one a line, and
// each is answered on standard output with "ok" once it is applied (or "error ..."):
//
//   add NAME[|INDEX]   remove NAME   rename OLD|NEW   banner TEXT   burst N   churn RATE   pause   resume   quit
//
// churn makes RATE changes a second, drawn from the seed: a guest added at some place, a row dropped, a row
// renamed or the banner switched; pause and resume stop and restart it.
#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString meetingTitle = u"Zoom Meeting"_s;
const QString firstBanner = u"Recording in progress"_s;

// The list and banner of one kind of window.
class Meeting {
public:
    virtual ~Meeting() = default;
    virtual int count() const = 0;
    virtual QString nameAt(int row) const = 0;
    virtual void insert(int row, const QString& name) = 0;
    virtual void removeAt(int row) = 0;
    virtual void rename(int row, const QString& name) = 0;
    virtual void setBanner(const QString& text) = 0;

    int indexOf(const QString& name) const
    {
        for (int row = 0; row < count(); ++row) {
            if (nameAt(row) == name)
                return row;
        }
        return -1;
    }
};

// A Qt Widgets main window with the banner on top; the kinds put their participant list below it.
class WidgetWindow {
protected:
    QVBoxLayout* setUpWindow()
    {
        m_window.setWindowTitle(meetingTitle);
        m_window.resize(900, 700);
        auto* central = new QWidget;
        m_window.setCentralWidget(central);
        auto* layout = new QVBoxLayout(central);
        m_banner = new QLabel(firstBanner);
        layout->addWidget(m_banner);
        return layout;
    }
    QMainWindow m_window;
    QLabel* m_banner = nullptr;
};

class WidgetMeeting final : public Meeting, private WidgetWindow {
public:
    WidgetMeeting()
    {
        QVBoxLayout* layout = setUpWindow();
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* list = new QWidget;
        list->setAccessibleName(u"Participant list"_s);
        m_list = new QVBoxLayout(list);
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
        m_window.show();
    }
    int count() const override { return int(m_rows.size()); }
    QString nameAt(int row) const override { return m_rows.at(row)->accessibleName(); }
    void insert(int row, const QString& name) override
    {
        auto* widget = new QWidget;
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->addWidget(new QLabel);
        layout->addWidget(new QPushButton(u"Mute"_s));
        m_rows.insert(row, widget);
        m_list->insertWidget(row, widget);
        rename(row, name);
        widget->show();
    }
    void removeAt(int row) override { delete m_rows.takeAt(row); }
    void rename(int row, const QString& name) override
    {
        QWidget* widget = m_rows.at(row);
        widget->setAccessibleName(name);
        widget->findChild<QLabel*>()->setText(name);
        widget->findChild<QPushButton*>()->setAccessibleDescription(u"Mute "_s + name);
    }
    void setBanner(const QString& text) override { m_banner->setText(text); }

private:
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_rows;
};

// Qt Quick 6.4 puts a Text on the accessibility bus only when its Accessible properties are set.
constexpr char quickWindow[] = R"(
import QtQuick

Window {
    id: root
    required property var participants
    property string banner
    title: "Zoom Meeting"
    width: 900
    height: 700
    visible: true

    Column {
        Text {
            text: root.banner
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: root.participants
            delegate: Text {
                required property string display
                text: display
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
)";

class QuickMeeting final : public Meeting {
public:
    QuickMeeting()
    {
        m_engine.setInitialProperties({ { u"participants"_s, QVariant::fromValue(static_cast<QObject*>(&m_model)) },
            { u"banner"_s, firstBanner } });
        m_engine.loadData(QByteArray(quickWindow));
        if (m_engine.rootObjects().isEmpty())
            qFatal("app_changing_meeting: the window did not load");
    }
    int count() const override { return m_model.rowCount(); }
    QString nameAt(int row) const override { return m_model.index(row).data().toString(); }
    void insert(int row, const QString& name) override
    {
        m_model.insertRows(row, 1);
        m_model.setData(m_model.index(row), name);
    }
    void removeAt(int row) override { m_model.removeRows(row, 1); }
    void rename(int row, const QString& name) override { m_model.setData(m_model.index(row), name); }
    void setBanner(const QString& text) override { m_engine.rootObjects().first()->setProperty("banner", text); }

private:
    QStringListModel m_model;
    QQmlApplicationEngine m_engine;
};

class ItemViewMeeting final : public Meeting, private WidgetWindow {
public:
    ItemViewMeeting()
    {
        QVBoxLayout* layout = setUpWindow();
        auto* view = new QListView;
        view->setAccessibleName(u"Participant list"_s);
        view->setUniformItemSizes(true);
        view->setModel(&m_model);
        layout->addWidget(view, 1);
        m_window.show();
    }
    int count() const override { return m_model.rowCount(); }
    QString nameAt(int row) const override { return m_model.item(row)->text(); }
    void insert(int row, const QString& name) override
    {
        auto* item = new QStandardItem(name);
        item->setEditable(false);
        m_model.insertRow(row, item);
    }
    void removeAt(int row) override { m_model.removeRow(row); }
    void rename(int row, const QString& name) override { m_model.item(row)->setText(name); }
    void setBanner(const QString& text) override { m_banner->setText(text); }

private:
    QStandardItemModel m_model;
};

// Reads commands from standard input and applies them, and makes the seeded random changes of churn.
class Driver {
public:
    Driver(Meeting& meeting, quint32 seed)
        : m_meeting(meeting)
        , m_random(seed)
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { readInput(); });
        QObject::connect(&m_churn, &QTimer::timeout, &m_churn, [this] { churnOnce(); });
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit(); // the test went away
            return;
        }
        m_input.append(buffer, got);
        for (qsizetype end = m_input.indexOf('\n'); end >= 0; end = m_input.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_input.left(end)).trimmed();
            m_input.remove(0, end + 1);
            const QString error = apply(line);
            std::fputs(error.isEmpty() ? "ok\n" : qPrintable(u"error "_s + error + u'\n'), stdout);
            std::fflush(stdout);
        }
    }

    // The empty string once applied, else what was wrong.
    QString apply(const QString& line)
    {
        const qsizetype space = line.indexOf(u' ');
        const QString verb = line.left(space);
        const QString argument = space < 0 ? QString() : line.mid(space + 1);
        const QStringList parts = argument.split(u'|');
        bool isNumber = false;
        if (verb == u"add"_s) {
            const int index = parts.size() > 1 ? parts.at(1).toInt(&isNumber) : m_meeting.count();
            if (parts.first().isEmpty() || (parts.size() > 1 && !isNumber))
                return u"add needs NAME[|INDEX]"_s;
            m_meeting.insert(qBound(0, index, m_meeting.count()), parts.first());
        } else if (verb == u"remove"_s || verb == u"rename"_s) {
            const int row = m_meeting.indexOf(parts.first());
            if (row < 0)
                return u"no such row"_s;
            if (verb == u"remove"_s)
                m_meeting.removeAt(row);
            else if (parts.size() == 2 && !parts.at(1).isEmpty())
                m_meeting.rename(row, parts.at(1));
            else
                return u"rename needs OLD|NEW"_s;
        } else if (verb == u"banner"_s) {
            m_meeting.setBanner(argument);
        } else if (verb == u"burst"_s) {
            const int rows = argument.toInt(&isNumber);
            if (!isNumber || rows < 0)
                return u"burst needs a count"_s;
            for (int i = 0; i < rows; ++i)
                m_meeting.insert(m_meeting.count(), u"Visitor %1"_s.arg(++m_visitors));
        } else if (verb == u"churn"_s) {
            const double rate = argument.toDouble(&isNumber);
            if (!isNumber || rate <= 0)
                return u"churn needs a rate"_s;
            m_churn.start(int(1000 / rate));
        } else if (verb == u"pause"_s) {
            m_churn.stop();
        } else if (verb == u"resume"_s) {
            if (m_churn.interval() > 0)
                m_churn.start();
        } else if (verb == u"quit"_s) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else {
            return u"unknown command"_s;
        }
        return {};
    }

    void churnOnce()
    {
        static const QStringList banners { firstBanner, u"Transcription is on"_s, QString() };
        const int count = m_meeting.count();
        switch (m_random.bounded(4)) {
        case 0:
            m_meeting.insert(int(m_random.bounded(count + 1)), u"Guest %1"_s.arg(++m_guests));
            break;
        case 1:
            if (count > 3)
                m_meeting.removeAt(int(m_random.bounded(count)));
            break;
        case 2:
            if (count > 0)
                m_meeting.rename(int(m_random.bounded(count)), u"Renamed %1"_s.arg(++m_renames));
            break;
        default:
            m_meeting.setBanner(banners.at(int(m_random.bounded(banners.size()))));
        }
    }

    Meeting& m_meeting;
    QRandomGenerator m_random;
    QSocketNotifier m_notifier;
    QTimer m_churn;
    QByteArray m_input;
    int m_guests = 0;
    int m_visitors = 0;
    int m_renames = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption kindOption(u"kind"_s, u"widgets, quick or itemview."_s, u"kind"_s, u"widgets"_s);
    const QCommandLineOption rowsOption(u"rows"_s, u"Participants at the start."_s, u"count"_s, u"30"_s);
    const QCommandLineOption seedOption(u"seed"_s, u"Seed of the churn."_s, u"number"_s, u"1"_s);
    parser.addOptions({ kindOption, rowsOption, seedOption });
    parser.process(app);

    std::unique_ptr<Meeting> meeting;
    const QString kind = parser.value(kindOption);
    if (kind == u"widgets"_s)
        meeting = std::make_unique<WidgetMeeting>();
    else if (kind == u"quick"_s)
        meeting = std::make_unique<QuickMeeting>();
    else if (kind == u"itemview"_s)
        meeting = std::make_unique<ItemViewMeeting>();
    else
        parser.showHelp(2);
    const int rows = parser.value(rowsOption).toInt();
    for (int i = 0; i < rows; ++i)
        meeting->insert(i, u"Participant %1"_s.arg(i + 1));
    Driver driver(*meeting, parser.value(seedOption).toUInt());
    return app.exec();
}
