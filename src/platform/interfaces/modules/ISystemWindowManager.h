#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/interfaces/OSInterface.h"
#include "platform/interfaces/modules/ISystemWindow.h"

namespace ox {

class ISystemWindowManager : public OSInterface {
public:
    using SystemWindowMap = std::unordered_map<uint32_t, std::shared_ptr<ISystemWindow>>;

    virtual int init() = 0;
    // Dispatches every pending window-system event; 0 once the queue is empty.
    virtual int processEvent() = 0;
    virtual ISystemWindow *createWindow(const ISystemWindowInfo &info) = 0;
    virtual ISystemWindow *getWindow(uint32_t windowId) const = 0;
    virtual const SystemWindowMap &getWindows() const = 0;
};

} // namespace ox
