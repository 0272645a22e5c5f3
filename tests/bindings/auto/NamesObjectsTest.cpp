// What a member's argument names, as the generated bodies check it at compile time for members
// that declare no hold: objects native code could keep past the call, seen through pointers,
// counted references, containers, the modules' argument wrappers and the records' own fields.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/auto-scene/jsb_scene_conversions.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_names_objects.h"
#include "bindings/auto/jsb_record_fields.h"
#include "core/scene-graph/Node.h"

namespace ox::test {
namespace {

using bindgen::namesObjects;

TEST(NamesObjects, SeesTheObjectsAnArgumentNames) {
    struct Case {
        bool names;
        bool expected;
        const char *what;
    };
    const Case cases[] = {
        {namesObjects<gfx::Texture *>(), true, "a pointer to a class"},
        {namesObjects<const Node *>(), true, "a pointer to a const class"},
        {namesObjects<void *>(), false, "a handle"},
        {namesObjects<float>(), false, "a number"},
        {namesObjects<gfx::Format>(), false, "an enumeration"},
        {namesObjects<IntrusivePtr<Node>>(), true, "a counted reference"},
        {namesObjects<std::vector<Node *>>(), true, "a list of pointers"},
        {namesObjects<bindgen::List<scene::Camera *>>(), true, "a converted list of pointers"},
        {namesObjects<bindgen::ListWithNulls<Node *>>(), true, "a converted list of pointers with null entries"},
        {namesObjects<std::optional<gfx::Texture *>>(), true, "an optional pointer"},
        {namesObjects<std::vector<int32_t>>(), false, "a list of numbers"},
        {namesObjects<sbind::Present<Node>>(), true, "a wrapper that says it names objects"},
        {namesObjects<sbind::Macros>(), false, "a wrapper of values"},
        {namesObjects<gfx::FramebufferInfo>(), true, "a record with object fields"},
        {namesObjects<gfx::BufferInfo>(), false, "a record of values"},
        {namesObjects<gfx::RenderPassInfo>(), true, "a record whose list of records names objects"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.names, c.expected) << c.what;
}

} // namespace
} // namespace ox::test
