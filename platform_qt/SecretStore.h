#pragma once

#include "platform/Platform.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace platform::qt {

// The desktop's secret store as the platform asks it. Every request answers on the event loop
// and within the time limit; a store that has not answered by then counts as none.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual void read(const QString& key, std::function<void(Platform::SecretAnswer, const QString&)> done) = 0;
    virtual void write(const QString& key, const QString& secret, std::function<void(bool)> done) = 0;
    virtual void setTimeLimit(std::chrono::milliseconds limit) = 0;
};

// Makes the store, filing every secret of the program under `service`. Null: there is none.
using SecretStoreMaker = std::unique_ptr<SecretStore> (*)(const QString& service, std::chrono::milliseconds limit);

} // namespace platform::qt
