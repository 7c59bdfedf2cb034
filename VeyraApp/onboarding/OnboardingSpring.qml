import QtQuick

// A spring given as response (seconds) and damping fraction, turned into SpringAnimation's per-frame constants:
// SpringAnimation steps velocity += spring * distance - damping * velocity every 16 ms, so spring = k * 0.016 with
// stiffness k = (2 pi / response)^2 and damping = c * 0.016 with c = 4 pi * dampingFraction / response (mass 1).
SpringAnimation {
    property real response: 0.4
    property real dampingFraction: 0.8

    spring: 0.016 * Math.pow(2 * Math.PI / response, 2)
    damping: 0.016 * 4 * Math.PI * dampingFraction / response
    epsilon: 0.001
}
