#include "onboarding/OnboardingWindow.h"

#include "ui/QuickTeardown.h"
#include "ui/ViewLoader.h"
#include "ui/WindowFit.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

const QString OnboardingWindow::title = u"Welcome to Veyra"_s;

OnboardingWindow::OnboardingWindow(AppState& appState, QQmlEngine* engine, QObject* parent)
    : QObject(parent)
    , m_ownEngine(engine ? nullptr : std::make_unique<QQmlEngine>())
    , m_engine(engine ? engine : m_ownEngine.get())
    , m_appState(&appState)
    , m_viewModel(new OnboardingViewModel(this))
{ }

OnboardingWindow::~OnboardingWindow()
{
    QuickTeardown::hideItems(m_window.get());
}

bool OnboardingWindow::create()
{
    auto* window = ViewLoader::make<QQuickWindow>(*m_engine, u"OnboardingFrame"_s,
        {
            { u"appState"_s, QVariant::fromValue(m_appState.data()) },
            { u"viewModel"_s, QVariant::fromValue(m_viewModel) },
            { u"onboarding"_s, QVariant::fromValue(this) },
        },
        u"Onboarding window"_s);
    if (!window)
        return false;
    m_window.reset(window);
    window->setTitle(title);
    window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    WindowFit::fitAndCentre(*window, { width, height });
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && m_appState && m_appState->settings()->hasCompletedOnboarding())
            Q_EMIT closedWhenDone();
    });
    return true;
}

void OnboardingWindow::show()
{
    if (!m_appState)
        return;
    if (!m_window && !create())
        return;
    // The steps that are already granted are skipped from the moment the window shows.
    m_viewModel->setAccessibilityGranted(m_appState->hasAccessibilityPermission());
    m_viewModel->setCalendarGranted(m_appState->hasCalendarAccess());
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void OnboardingWindow::finishOnboarding(AppState& appState)
{
    appState.completeOnboarding();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->title() == title) {
            window->close();
            return;
        }
    }
}

void OnboardingWindow::finish()
{
    if (m_appState)
        finishOnboarding(*m_appState);
}
