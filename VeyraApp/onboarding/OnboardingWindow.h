#pragma once

#include "state/AppState.h"
#include "state/presenters/OnboardingViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>
#include <memory>

class QQmlEngine;
class QQuickWindow;

// The first-run window: made on first show and kept while onboarding is not done, so that showing it again brings
// back the same window, view model and step. Once onboarding is done, its closing says so (closedWhenDone) and its
// owner lets it go.
class OnboardingWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The onboarding window is made by the application.")

public:
    static constexpr int width = 520;
    static constexpr int height = 640;
    static const QString title;

    // Without an engine the window gets one of its own.
    explicit OnboardingWindow(AppState& appState, QQmlEngine* engine = nullptr, QObject* parent = nullptr);
    ~OnboardingWindow() override;

    // Creates the window on the first call, then centres (first time only), shows, raises and activates it.
    void show();
    // Null until the first show, or when the window could not be made.
    QQuickWindow* window() const { return m_window.get(); }
    OnboardingViewModel* viewModel() const { return m_viewModel; }
    AppState* appState() const { return m_appState; }

    // Completes onboarding in the state, then closes the first top-level window titled "Welcome to Veyra".
    static void finishOnboarding(AppState& appState);
    Q_INVOKABLE void finish();

Q_SIGNALS:
    // The window closed with onboarding done: nothing of it is needed again.
    void closedWhenDone();

private:
    bool create();

    std::unique_ptr<QQmlEngine> m_ownEngine;
    QQmlEngine* m_engine;
    QPointer<AppState> m_appState;
    OnboardingViewModel* m_viewModel;
    std::unique_ptr<QQuickWindow> m_window;
};
