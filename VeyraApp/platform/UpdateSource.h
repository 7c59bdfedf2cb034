#pragma once

#include <QString>
#include <functional>

// Where newer versions of this application come from: asked, never told to download anything.
class UpdateSource {
public:
    struct Answer {
        enum class Kind { unavailable, upToDate, updateAvailable };
        Kind kind = Kind::unavailable;
        QString version; // the newer version when one is available
    };
    virtual ~UpdateSource() = default;
    // `completion` runs later on the main thread, exactly once.
    virtual void checkForUpdate(std::function<void(Answer)> completion) = 0;
};
