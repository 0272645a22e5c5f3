#include "layers/objc-bridge/ObjcRegistry.h"

#include "base/ProcessLifetime.h"

namespace ox::layers::objc {

size_t Method::returnLength() const {
    static const std::pair<const char *, size_t> SIZES[] = {
        {"v", 0}, {"c", 1}, {"C", 1}, {"B", 1}, {"s", 2}, {"S", 2}, {"i", 4}, {"I", 4},
        {"f", 4}, {"q", 8}, {"Q", 8}, {"d", 8}, {"@", sizeof(void *)},
    };
    for (const auto &[type, size] : SIZES) {
        if (returnType == type) return size;
    }
    return sizeof(void *); // pointers, structures and the rest: something comes back
}

Registry &Registry::shared() {
    static ProcessLifetime<Registry> registry;
    return *registry;
}

void Registry::addMethod(const std::string &className, const std::string &selector, Method method) {
    _classes[className][selector] = std::move(method);
}

void Registry::removeClass(const std::string &className) { _classes.erase(className); }

bool Registry::hasClass(const std::string &className) const { return _classes.count(className) != 0; }

const Method *Registry::findMethod(const std::string &className, const std::string &selector) const {
    auto cls = _classes.find(className);
    if (cls == _classes.end()) return nullptr;
    auto method = cls->second.find(selector);
    return method == cls->second.end() ? nullptr : &method->second;
}

} // namespace ox::layers::objc
