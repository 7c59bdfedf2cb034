#pragma once

#include <chrono>

// When a finding that scans stopped seeing is gone. A grace runs out at the first scan at or after its end, but the
// scans come from a repeating timer: a coarse Qt timer fires up to 5 % of its interval early, and the scan that made
// the last sighting may itself have run a little late behind other work. So a scan within a tenth of the interval
// before the end counts as the scan at the end; without that a bot outlives its grace by a whole interval.
namespace ScanGrace {
constexpr std::chrono::milliseconds tolerance(std::chrono::milliseconds scanInterval)
{
    return scanInterval / 10;
}

// `elapsed`: since the last scan that saw the finding.
constexpr bool hasRunOut(
    std::chrono::milliseconds elapsed, std::chrono::milliseconds grace, std::chrono::milliseconds scanInterval)
{
    return elapsed >= grace - tolerance(scanInterval);
}
} // namespace ScanGrace
