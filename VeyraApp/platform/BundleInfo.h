#pragma once

#include <QString>

// Values fixed when the program is built.
namespace BundleInfo {
constexpr const char* bundleIdentifier = "com.orvane.VeyraApp";
QString shortVersionString();
QString buildNumber();
} // namespace BundleInfo
