#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// A small event bus for optional native plugins, separate from the engine bus. Handlers are
// matched to events by a signature text fixed per argument-type list.
namespace ox::plugin {

using BusType = uint32_t;

template <typename Tuple>
struct ExactSignature;

class EventBase {
public:
    virtual ~EventBase() = default;
    virtual const char *signature() const = 0;
};

template <typename Tuple>
class Event : public EventBase {
public:
    template <typename... Args>
    explicit Event(Args &&...args) : values(std::forward<Args>(args)...) {}
    const char *signature() const override { return ExactSignature<Tuple>::SIGNATURE; }
    Tuple values;
};

class HandlerBase {
public:
    virtual ~HandlerBase() = default;
    virtual void invoke(EventBase *event) = 0;
    virtual const char *signature() const = 0;
};

template <typename Tuple, typename Fn>
class Handler : public HandlerBase {
public:
    explicit Handler(Fn fn) : _fn(std::move(fn)) {}
    void invoke(EventBase *event) override { std::apply(_fn, static_cast<Event<Tuple> *>(event)->values); }
    const char *signature() const override { return ExactSignature<Tuple>::SIGNATURE; }

private:
    Fn _fn;
};

class Listener;

class EventBus {
public:
    // The bus of that type, created empty on first use.
    static EventBus *acquire(BusType type);

    void addListener(Listener *listener);
    // During a dispatch the slot is only emptied (the walk must not shift under the handler);
    // emptied slots go when the outermost dispatch ends.
    void removeListener(Listener *listener);
    // Calls the matching handlers of the listeners present when it starts; listeners added by a
    // handler wait for the next dispatch, listeners removed by one are not called any more.
    void dispatch(EventBase *event);

    size_t listenerCount() const;

private:
    std::vector<Listener *> _listeners;
    uint32_t _dispatchDepth{0};
};

class Listener {
public:
    explicit Listener(BusType type);
    Listener(BusType type, const char *name);
    explicit Listener(EventBus *bus);
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    template <typename Tuple, typename Fn>
    void receive(Fn &&fn) {
        _handlers.push_back(std::make_shared<Handler<Tuple, std::decay_t<Fn>>>(std::forward<Fn>(fn)));
    }

    const std::vector<std::shared_ptr<HandlerBase>> &handlers() const { return _handlers; }

private:
    EventBus *_bus;
    std::vector<std::shared_ptr<HandlerBase>> _handlers;
};

// Registers the plugins linked into the program; this program links none.
void loadAllPlugins();

} // namespace ox::plugin

extern "C" void ox_load_all_plugins();

// Declares the signature text of an argument-type list.
#define OX_PLUGIN_SIGNATURE(TEXT, ...)                  \
    template <>                                         \
    struct ox::plugin::ExactSignature<std::tuple<__VA_ARGS__>> { \
        static constexpr const char *SIGNATURE = TEXT;  \
    }
