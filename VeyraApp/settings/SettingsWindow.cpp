#include "SettingsWindow.h"

#include "logging/VeyraLog.h"
#include "platform/BundleInfo.h"
#include "state/AppState.h"
#include "state/Updater.h"
#include "state/presenters/AboutInfo.h"
#include "state/presenters/EvidenceLogModel.h"
#include "state/presenters/ObjectionTemplateChoices.h"
#include "ui/FirstFocus.h"
#include "ui/QuickTeardown.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

SettingsWindow::SettingsWindow(QQmlEngine& engine, AppState& appState, Updater& updater, Workspace& workspace,
    const QString& websiteAddress, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_appState(appState)
    , m_updater(updater)
    , m_evidenceLog(new EvidenceLogModel(appState, appState.clock(), this))
    , m_templates(new ObjectionTemplateChoices(this))
    , m_about(new AboutInfo(workspace, BundleInfo::shortVersionString(), websiteAddress, this))
{ }

SettingsWindow::~SettingsWindow()
{
    QuickTeardown::hideItems(m_window);
    delete m_window;
}

void SettingsWindow::show()
{
    if (!m_window) {
        QQmlComponent component(&m_engine);
        component.setData("import Veyra\nSettingsWindow {}", QUrl());
        if (component.isError()) {
            VeyraLog::appState().error(u"Settings window could not be made: "_s + component.errorString());
            return;
        }
        QObject* created = component.createWithInitialProperties({
            { u"appState"_s, QVariant::fromValue(&m_appState) },
            { u"updater"_s, QVariant::fromValue(&m_updater) },
            { u"templates"_s, QVariant::fromValue(m_templates) },
            { u"evidenceLog"_s, QVariant::fromValue(m_evidenceLog) },
            { u"about"_s, QVariant::fromValue(m_about) },
        });
        m_window = qobject_cast<QQuickWindow*>(created);
        if (!m_window) {
            VeyraLog::appState().error(u"Settings window could not be made: "_s + component.errorString());
            delete created;
            return;
        }
        connect(m_window, &QWindow::visibleChanged, m_evidenceLog, &EvidenceLogModel::setShown);
    }
    const bool opening = !m_window->isVisible();
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    if (opening)
        FirstFocus::focusFirstControl(m_window);
}
