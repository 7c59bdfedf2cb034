#include "SettingsWindow.h"

#include "platform/BundleInfo.h"
#include "state/AppState.h"
#include "state/Updater.h"
#include "state/presenters/AboutInfo.h"
#include "state/presenters/EvidenceLogModel.h"
#include "state/presenters/ObjectionTemplateChoices.h"
#include "ui/FirstFocus.h"
#include "ui/QuickTeardown.h"
#include "ui/ViewLoader.h"
#include "ui/WindowFit.h"

#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

SettingsWindow::SettingsWindow(QQmlEngine& engine, AppState& appState, Updater& updater, Workspace& workspace,
    QString websiteAddress, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_appState(appState)
    , m_updater(updater)
    , m_workspace(workspace)
    , m_websiteAddress(std::move(websiteAddress))
{ }

SettingsWindow::~SettingsWindow()
{
    deleteClosing();
    QuickTeardown::hideItems(m_window);
    delete m_window;
}

QQuickWindow* SettingsWindow::create()
{
    // The window's models go with it.
    auto* evidenceLog = new EvidenceLogModel(m_appState, m_appState.clock());
    auto* templates = new ObjectionTemplateChoices();
    auto* about = new AboutInfo(m_workspace, BundleInfo::shortVersionString(), m_websiteAddress);
    auto* window = ViewLoader::make<QQuickWindow>(m_engine, u"SettingsWindow"_s,
        {
            { u"appState"_s, QVariant::fromValue(&m_appState) },
            { u"updater"_s, QVariant::fromValue(&m_updater) },
            { u"templates"_s, QVariant::fromValue(templates) },
            { u"evidenceLog"_s, QVariant::fromValue(evidenceLog) },
            { u"about"_s, QVariant::fromValue(about) },
        },
        u"Settings window"_s);
    if (!window) {
        delete evidenceLog;
        delete templates;
        delete about;
        return nullptr;
    }
    for (QObject* model : std::initializer_list<QObject*> { evidenceLog, templates, about })
        model->setParent(window);
    WindowFit::fitAndCentre(*window, { width, height });
    connect(window, &QWindow::visibleChanged, evidenceLog, &EvidenceLogModel::setShown);
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && window == m_window)
            release();
    });
    return window;
}

void SettingsWindow::release()
{
    m_closing = m_window;
    m_window = nullptr;
    // The close is still being handled by the window: it goes once that is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            deleteClosing();
            Q_EMIT released();
        },
        Qt::QueuedConnection);
}

void SettingsWindow::deleteClosing()
{
    QuickTeardown::hideItems(m_closing);
    delete m_closing;
}

void SettingsWindow::show()
{
    if (!m_window)
        m_window = create();
    if (!m_window)
        return;
    const bool opening = !m_window->isVisible();
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    if (opening)
        FirstFocus::focusFirstControlOnceActive(m_window);
}
