#include "Motion.h"

#include <QQmlEngine>

Motion* Motion::instance()
{
    static auto* motion = new Motion;
    return motion;
}

Motion* Motion::create(QQmlEngine*, QJSEngine*)
{
    Motion* motion = instance();
    QQmlEngine::setObjectOwnership(motion, QQmlEngine::CppOwnership);
    return motion;
}

void Motion::setReduced(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    Q_EMIT reducedChanged();
}
