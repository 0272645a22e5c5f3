#pragma once

// The script objects of the pipeline's builders, made once and handed out again. Scripts set up
// their graph again every frame, mostly the same: the builder a set-up hands out for a vertex is
// given the script object the last set-up handed out for that vertex, under the same interface,
// which from then on holds the new builder (the old one is deleted). A builder script kept from
// an earlier set-up is refused, as any, until its object is handed out again; from then on it is
// this set-up's builder of that vertex.
//
// The objects kept for handing out again are those of the vertices the last set-up reached; they
// let go when the pipeline or its graph changes and before the script engine ends. An object
// whose builder was taken from it (its pipeline was deleted) is never handed out again.

#include <cstdint>
#include <vector>

namespace se {
class Class;
class Object;
} // namespace se

namespace ox::render {
class NativeRenderNode;
} // namespace ox::render

namespace ox::rbind {

class BuilderObjects {
public:
    // The script object of cls to hand out again for the builder's vertex, or null (make one).
    se::Object *reusable(const se::Class *cls, const render::NativeRenderNode &node);
    // Keeps obj, just made for the builder, to be handed out again for its vertex.
    void keep(const se::Class *cls, const render::NativeRenderNode &node, se::Object *obj);
    // Lets every kept object go.
    void releaseAll();

    static BuilderObjects &instance();

private:
    struct Slot {
        se::Object *object{nullptr};
        const se::Class *cls{nullptr};
        uint64_t generation{0}; // the set-up that last handed it out
    };
    // Follows the builder's pipeline, graph and set-up; false for a builder of an earlier set-up.
    bool enter(const render::NativeRenderNode &node);
    void release(Slot &slot);

    const void *_pipeline{nullptr};
    const void *_graph{nullptr};
    uint64_t _generation{0};
    uint32_t _reach{0}; // one past the highest vertex handed out in this set-up
    std::vector<Slot> _slots; // by vertex
    bool _hooked{false};
};

} // namespace ox::rbind
