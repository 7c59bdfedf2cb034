// A native meeting window with a large accessibility tree, for reading through the accessibility bus.
//
//   app_meeting_window [--meeting-title TEXT] [--elements N] [--banner TEXT] [--participant NAME]... [--notes-kb N]
//                      [--images N] [--long-names N] [--long-name-kb K] [--changes-per-second N]
//                      [--answer-delay-ms N]
//
// The window shows a banner, a row of call controls and a participant list; the list grows until the
// window has about N accessible elements (default 2000). Each --participant puts that name first in the list.
// --notes-kb adds an editable notes field holding N KiB of text. --images puts N small pictures straight
// below one element before the participant list. --long-names puts N labels whose accessible names are K KiB
// long (default 1024) there. --changes-per-second makes the meeting live: N times a second
// one change in a fixed cycle renames a guest, adds one, drops the oldest, switches the banner; the --participant
// rows stay and the list keeps its size. --answer-delay-ms makes the window answer slowly: each call that
// comes to its main thread (the accessibility bridge's among them) waits N ms first.
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <deque>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption titleOption(u"meeting-title"_s, u"Window title."_s, u"text"_s, u"Zoom Meeting"_s);
    const QCommandLineOption elementsOption(u"elements"_s, u"Accessible elements, about."_s, u"count"_s, u"2000"_s);
    const QCommandLineOption bannerOption(u"banner"_s, u"Banner text."_s, u"text"_s, u"Recording in progress"_s);
    const QCommandLineOption participantOption(u"participant"_s, u"A participant shown first."_s, u"name"_s);
    const QCommandLineOption notesOption(u"notes-kb"_s, u"Editable notes of this many KiB."_s, u"size"_s, u"0"_s);
    const QCommandLineOption imagesOption(u"images"_s, u"Pictures below one element."_s, u"count"_s, u"0"_s);
    const QCommandLineOption longNamesOption(u"long-names"_s, u"Labels with long names."_s, u"count"_s, u"0"_s);
    const QCommandLineOption longNameOption(u"long-name-kb"_s, u"Length of a long name."_s, u"size"_s, u"1024"_s);
    const QCommandLineOption changesOption(
        u"changes-per-second"_s, u"Changes to the meeting a second (0: none)."_s, u"count"_s, u"0"_s);
    const QCommandLineOption delayOption(
        u"answer-delay-ms"_s, u"Wait before each call to the main thread (0: none)."_s, u"ms"_s, u"0"_s);
    parser.addOptions({ titleOption, elementsOption, bannerOption, participantOption, notesOption, imagesOption,
        longNamesOption, longNameOption, changesOption, delayOption });
    parser.process(app);

    // D-Bus calls reach the objects of the main thread as queued calls.
    class SlowAnswers : public QObject {
    public:
        explicit SlowAnswers(int delayMs)
            : m_delayMs(delayMs)
        { }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::MetaCall)
                QThread::msleep(static_cast<unsigned long>(m_delayMs));
            return QObject::eventFilter(watched, event);
        }

    private:
        int m_delayMs;
    };
    std::unique_ptr<SlowAnswers> slowAnswers;
    if (const int delayMs = parser.value(delayOption).toInt(); delayMs > 0) {
        slowAnswers = std::make_unique<SlowAnswers>(delayMs);
        app.installEventFilter(slowAnswers.get());
    }

    QMainWindow window;
    window.setWindowTitle(parser.value(titleOption));
    window.resize(900, 700);
    auto* central = new QWidget;
    window.setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);

    auto* banner = new QLabel(parser.value(bannerOption));
    layout->addWidget(banner);

    auto* controls = new QWidget;
    controls->setAccessibleName(u"Meeting controls"_s);
    auto* controlsLayout = new QHBoxLayout(controls);
    for (const QString& label : { u"Mute"_s, u"Stop Video"_s, u"Participants"_s, u"Share Screen"_s, u"Leave"_s })
        controlsLayout->addWidget(new QPushButton(label));
    layout->addWidget(controls);

    if (const int notesKb = parser.value(notesOption).toInt(); notesKb > 0) {
        auto* notes = new QPlainTextEdit;
        notes->setAccessibleName(u"Meeting notes"_s);
        QString text;
        text.reserve(notesKb * 1024);
        while (text.size() < notesKb * 1024)
            text += u"Notes line of the meeting. "_s;
        text.truncate(notesKb * 1024);
        notes->setPlainText(text);
        layout->addWidget(notes);
    }

    if (const int images = parser.value(imagesOption).toInt(); images > 0) {
        auto* gallery = new QWidget;
        gallery->setAccessibleName(u"Gallery"_s);
        gallery->setMinimumHeight(40);
        QPixmap picture(4, 4);
        picture.fill(Qt::darkGray);
        for (int i = 0; i < images; ++i) {
            auto* image = new QLabel(gallery);
            image->setPixmap(picture);
            image->move((i % 200) * 4, (i / 200) % 10 * 4);
        }
        layout->addWidget(gallery);
    }

    if (const int longNames = parser.value(longNamesOption).toInt(); longNames > 0) {
        auto* lobby = new QWidget;
        lobby->setAccessibleName(u"Lobby"_s);
        auto* lobbyLayout = new QHBoxLayout(lobby);
        const QString longName(parser.value(longNameOption).toInt() * 1024, u'x');
        for (int i = 0; i < longNames; ++i) {
            auto* label = new QLabel(QString::number(i));
            label->setAccessibleName(QString::number(i) + longName);
            lobbyLayout->addWidget(label);
        }
        layout->addWidget(lobby);
    }

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    list->setAccessibleName(u"Participant list"_s);
    auto* listLayout = new QVBoxLayout(list);
    layout->addWidget(scroll, 1);

    const QStringList participants = parser.values(participantOption);
    QStringList names = participants;
    // Window, banner, controls (1 + 5), scroll area with its viewport and scroll bars, the list: about 14.
    const int target = qMax(20, parser.value(elementsOption).toInt());
    const int rows = (target - 14) / 3; // each row: its group, the name label, a mute button
    for (int i = names.size(); i < rows; ++i)
        names.append(u"Participant %1"_s.arg(i + 1));
    names.resize(qMin<qsizetype>(names.size(), rows));

    struct Row {
        QWidget* row;
        QLabel* label;
        QPushButton* mute;
    };
    const auto addRow = [listLayout](const QString& name) {
        auto* row = new QWidget;
        row->setAccessibleName(name);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(2, 0, 2, 0);
        auto* label = new QLabel(name);
        rowLayout->addWidget(label);
        auto* mute = new QPushButton(u"Mute"_s);
        mute->setAccessibleDescription(u"Mute "_s + name);
        rowLayout->addWidget(mute);
        listLayout->addWidget(row);
        return Row { row, label, mute };
    };
    std::deque<Row> guests; // the rows the churn may rename or drop
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Row row = addRow(names.at(i));
        if (i >= participants.size())
            guests.push_back(row);
    }
    scroll->setWidget(list);

    QTimer churn;
    if (const int perSecond = parser.value(changesOption).toInt(); perSecond > 0) {
        const QString firstBanner = banner->text();
        churn.setInterval(qMax(1, 1000 / perSecond));
        QObject::connect(&churn, &QTimer::timeout, [&, firstBanner, step = 0]() mutable {
            ++step;
            switch (step % 4) {
            case 1: // rename a guest somewhere in the middle of the list
                if (!guests.empty()) {
                    const Row& row = guests.at(std::size_t(step) % guests.size());
                    const QString name = u"Renamed guest %1"_s.arg(step);
                    row.row->setAccessibleName(name);
                    row.label->setText(name);
                    row.mute->setAccessibleDescription(u"Mute "_s + name);
                }
                break;
            case 2: // a guest joins at the end
                guests.push_back(addRow(u"Guest %1"_s.arg(step)));
                break;
            case 3: // the oldest guest leaves
                if (!guests.empty()) {
                    delete guests.front().row;
                    guests.pop_front();
                }
                break;
            default:
                banner->setText(banner->text() == firstBanner ? u"Transcription is on"_s : firstBanner);
                break;
            }
        });
        churn.start();
    }
    window.show();
    return app.exec();
}
