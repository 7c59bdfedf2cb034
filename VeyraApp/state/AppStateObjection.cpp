#include "state/AppState.h"

// The objection flow: filing, speaking and the notification's "Object Now". Skeleton until it lands.
void AppState::recordObjection(std::optional<ObjectionTemplate>, const std::optional<QString>&,
    const std::optional<QString>&, std::optional<DetectionSource>)
{ }

void AppState::recordObjectionFromView(const QString&, const QString&) { }

void AppState::speakObjection(ObjectionTemplate) { }

void AppState::handleObjectAction(const QString&) { }
