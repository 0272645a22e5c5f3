#pragma once

#include <utility>

#include "gfx/frame-graph/DevicePassResourceTable.h"

namespace ox::framegraph {

// The code of a pass, run by the device pass that holds it.
class Executable {
public:
    virtual ~Executable() = default;
    virtual void execute(const DevicePassResourceTable &resourceTable) noexcept = 0;
};

// A pass made of a data record, filled once by the stage's setup, and the stage's execute function.
template <typename Data, typename ExecuteMethod>
class CallbackPass final : public Executable {
public:
    explicit CallbackPass(ExecuteMethod execute) : _execute(std::move(execute)) {}

    void execute(const DevicePassResourceTable &resourceTable) noexcept override { _execute(_data, resourceTable); }

    Data &getData() noexcept { return _data; }
    const Data &getData() const noexcept { return _data; }

private:
    Data _data{};
    ExecuteMethod _execute;
};

} // namespace ox::framegraph
