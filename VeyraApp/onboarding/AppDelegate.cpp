#include "onboarding/AppDelegate.h"

#include "logging/VeyraLog.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/UserDefaults.h"
#include "state/AppState.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
AppDelegate* g_instance = nullptr;
} // namespace

AppDelegate::AppDelegate(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    g_instance = this;
}

AppDelegate::~AppDelegate()
{
    if (g_instance == this)
        g_instance = nullptr;
}

AppDelegate* AppDelegate::instance()
{
    return g_instance;
}

AppDelegate* AppDelegate::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void AppDelegate::applicationDidFinishLaunching() // NOLINT(readability-make-member-function-const)
{
    QTimer::singleShot(onboardingCheckDelayMs, this, &AppDelegate::checkOnboarding);
}

void AppDelegate::checkOnboarding()
{
    const QVariant stored = m_defaults.object(u"hasCompletedOnboarding"_s);
    if (stored.typeId() == QMetaType::Bool && stored.toBool())
        return;
    showOnboarding();
}

void AppDelegate::showOnboarding()
{
    if (!sharedAppState)
        return;
    if (!m_onboarding) {
        m_onboarding = new OnboardingWindow(*sharedAppState, nullptr, this);
        // Deleted once the close that said so is over, not inside it (the close may come from its own view).
        connect(m_onboarding, &OnboardingWindow::closedWhenDone, this, [this] {
            if (!m_onboarding)
                return;
            m_onboarding->deleteLater();
            m_onboarding = nullptr;
            Q_EMIT onboardingReleased();
        });
    }
    m_onboarding->show();
    m_onboardingWindow = m_onboarding->window();
    Q_EMIT onboardingRequested();
}

void AppDelegate::openSettings()
{
    Q_EMIT settingsRequested();
}

void AppDelegate::applicationWillTerminate()
{
    if (sharedAppState)
        sharedAppState->saveSettings();
    m_defaults.synchronize();
}
