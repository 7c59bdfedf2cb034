#pragma once

#include <QImage>

class QPainter;

// The 18 × 18 tray icon: the five brand bars, all red while threats are present. Drawn at the given
// device-pixel ratio so it stays sharp on dense screens; in full colour, never recoloured by the desktop.
QImage drawStatusIcon(bool threatsActive, qreal devicePixelRatio = 1.0);

// The same bars into a painter whose coordinates are the icon's 18 × 18 logical pixels.
void paintStatusIcon(QPainter& painter, bool threatsActive);
