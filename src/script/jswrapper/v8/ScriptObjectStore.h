#pragma once

#include <cstddef>
#include <unordered_set>

namespace se {

class Object;

// Script objects held natively, each once, until the store is emptied: what the calls on a
// receiver whose native object names a store of its own were given (the render graph's builders
// keep what one graph's setup was given until the next setup begins). Rooted while held, so
// script may drop them at any time; the script engine empties every store before it cleans up.
class ScriptObjectStore {
public:
    ScriptObjectStore() = default;
    ScriptObjectStore(const ScriptObjectStore &) = delete;
    ScriptObjectStore &operator=(const ScriptObjectStore &) = delete;
    ~ScriptObjectStore();

    void keep(Object *object);
    void clear();
    size_t size() const { return _objects.size(); }
    bool holds(const Object *object) const;

private:
    // A hash: script decides how many distinct objects one setup passes.
    std::unordered_set<Object *> _objects;
};

} // namespace se
