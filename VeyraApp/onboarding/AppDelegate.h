#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqml.h>

class AppState;
class OnboardingWindow;
class QJSEngine;
class QQmlEngine;
class UserDefaults;

// The application's delegate: the first-run check after launch, the onboarding window, and saving the settings
// when the application ends. The windows reach it as the QML singleton `AppDelegate`.
class AppDelegate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Delay between launch and the first-run check.
    static constexpr int onboardingCheckDelayMs = 500;

    // The one application state; set by the application entry before launch finishes.
    static inline AppState* sharedAppState = nullptr;

    explicit AppDelegate(UserDefaults& defaults, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The delegate the entry made (none before that).
    static AppDelegate* instance();
    static AppDelegate* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Schedules the first-run check. The single-copy test has already run before the state was created.
    void applicationDidFinishLaunching();
    // Saves the settings and writes the defaults out.
    void applicationWillTerminate();

    // Opens the onboarding window, or brings it forward; does nothing without the application state.
    Q_INVOKABLE void showOnboarding();
    QWindow* onboardingWindow() const { return m_onboardingWindow; }

    // Opens the settings window, or brings it forward.
    Q_INVOKABLE void openSettings();

Q_SIGNALS:
    // A view asked for the settings window.
    void settingsRequested();
    // The onboarding window was asked for (fires on every call that has the application state).
    void onboardingRequested();
    // The onboarding window closed once onboarding was done, and goes with its engine and view model; the next
    // request makes it anew.
    void onboardingReleased();

private:
    void checkOnboarding();

    UserDefaults& m_defaults;
    QPointer<QWindow> m_onboardingWindow;
    OnboardingWindow* m_onboarding = nullptr;
};
