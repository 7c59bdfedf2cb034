#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

class AboutInfo;
class AppState;
class EvidenceLogModel;
class ObjectionTemplateChoices;
class QQmlEngine;
class Updater;
class Workspace;

// Owns the one settings window: made on first use, kept afterwards, brought forward on every request.
class SettingsWindow : public QObject {
    Q_OBJECT

public:
    SettingsWindow(QQmlEngine& engine, AppState& appState, Updater& updater, Workspace& workspace,
        const QString& websiteAddress, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // Opens the window, or raises it when it is open.
    void show();
    QQuickWindow* window() const { return m_window; }

private:
    QQmlEngine& m_engine;
    AppState& m_appState;
    Updater& m_updater;
    EvidenceLogModel* m_evidenceLog;
    ObjectionTemplateChoices* m_templates;
    AboutInfo* m_about;
    QPointer<QQuickWindow> m_window;
};
