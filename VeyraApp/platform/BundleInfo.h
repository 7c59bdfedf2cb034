#pragma once

#include <QString>

// Values fixed when the program is built.
namespace BundleInfo {
constexpr const char* bundleIdentifier = "com.orvane.VeyraApp";
inline QString shortVersionString()
{
    return QStringLiteral(VEYRA_VERSION);
}
inline QString buildNumber()
{
    return QStringLiteral(VEYRA_BUILD_NUMBER);
}
// The product's web address, which the share texts end with.
inline QString webAddress()
{
    return QStringLiteral(VEYRA_WEB_ADDRESS);
}
} // namespace BundleInfo
