#include <cmath>
#include <cstring>
#include <limits>

#include "ConversionTestSupport.h"
#include "bindings/conversions/jsb_conversions_material.h"
#include "core/assets/Texture2D.h"
#include "gfx/empty/EmptyObjects.h"

namespace se::test {
namespace {

Class *gTexture2DClass = nullptr;
Class *gGfxTextureClass = nullptr;

bool js_texture_finalize(State & /*s*/) { return true; }
SE_BIND_FINALIZE_FUNC(js_texture_finalize)

// Instances get their native object from the test (not from script).
bool js_texture_ctor(State & /*s*/) { return true; }
SE_BIND_CTOR(js_texture_ctor, gTexture2DClass, js_texture_finalize)

bool registerTextureClasses(Object *global) {
    registerConversionClasses(global);
    gTexture2DClass = Class::create("Texture2D", global, nullptr, SE_ENTRY(js_texture_ctor));
    gTexture2DClass->defineFinalizeFunction(SE_ENTRY(js_texture_finalize));
    gTexture2DClass->install();
    gGfxTextureClass = Class::create("GfxTexture", global, nullptr, SE_ENTRY(js_texture_ctor));
    gGfxTextureClass->defineFinalizeFunction(SE_ENTRY(js_texture_finalize));
    gGfxTextureClass->install();
    return true;
}

class MaterialPropertyConversionTest : public ConversionTest {
protected:
    ScriptEngine::RegisterCallback registrar() override { return registerTextureClasses; }

    // A script object of cls whose native object is ptr, held as T; "_id" is set when asked.
    template <typename T>
    Value wrap(Class *cls, T *ptr, bool withId = false) {
        Object *obj = Object::createObjectWithClass(cls);
        Value v;
        v.setObject(obj, true);
        obj->setPrivateObject(new RawRefPrivateObject<T>(ptr));
        if (withId) obj->setProperty("_id", Value("tex-1"));
        return v;
    }
};

TEST_F(MaterialPropertyConversionTest, NumbersAndPlainObjectsPickTheirAlternative) {
    struct Case {
        const char *expr;
        size_t index;
    };
    const Case cases[] = {
        {"null", 0},
        {"undefined", 0},
        {"2.0", 2},
        {"2.5", 1},
        {"NaN", 1},
        {"({x: 1, y: 2})", 3},
        {"({x: 1, y: 2, z: 3})", 4},
        {"({x: 1, y: 2, z: 3, w: 4})", 5},
        {"({_val: 0xff0000ff, x: 1, y: 2, z: 3, w: 4})", 6},
        {"({m00: 2, m08: 3})", 7},
        {"({m00: 1, m01: 2, m02: 3, m03: 4, m04: 5, m05: 6, m06: 7, m07: 8, m08: 9})", 7},
        {"({m00: 1, m08: 1, m15: 1})", 8},
        {"({x: 1, y: 2, z: 3, w: 4, getEulerAngles() {}})", 9},
        {"({_id: 'tex'})", 10},
        {"({x: 1})", 11},
        {"({})", 11},
    };
    for (const Case &c : cases) {
        ox::MaterialProperty p = 7.5F;
        EXPECT_TRUE(sevalue_to_native(eval(c.expr), &p)) << c.expr;
        EXPECT_EQ(p.index(), c.index) << c.expr;
    }

    ox::MaterialProperty p;
    ASSERT_TRUE(sevalue_to_native(eval("2.5"), &p));
    EXPECT_EQ(std::get<float>(p), 2.5F);
    ASSERT_TRUE(sevalue_to_native(eval("NaN"), &p));
    EXPECT_TRUE(std::isnan(std::get<float>(p)));
    ASSERT_TRUE(sevalue_to_native(eval("({x: 1, y: 2, z: 3, w: 4, getEulerAngles: 0})"), &p));
    EXPECT_EQ(std::get<ox::Quaternion>(p), ox::Quaternion(1, 2, 3, 4));
    ASSERT_TRUE(sevalue_to_native(eval("({_val: 0xff0000ff})"), &p));
    EXPECT_EQ(std::get<ox::Color>(p), ox::Color(0xff0000ffU));
    ASSERT_TRUE(sevalue_to_native(eval("({m00: 2, m08: 3})"), &p));
    EXPECT_EQ(std::memcmp(std::get<ox::Mat3>(p).m, ox::Mat3::IDENTITY.m, sizeof(ox::Mat3::IDENTITY.m)), 0) << "an incomplete matrix stays the identity";
    ASSERT_TRUE(sevalue_to_native(eval("({x: 1, y: 2, z: 3})"), &p));
    EXPECT_EQ(std::get<ox::Vec3>(p), ox::Vec3(1, 2, 3));
    ASSERT_TRUE(sevalue_to_native(eval("({x: 1})"), &p));
    EXPECT_EQ(std::get<ox::IntrusivePtr<ox::gfx::Texture>>(p), nullptr);

    // Integral numbers beyond the int32 range saturate.
    struct Big {
        const char *expr;
        int32_t value;
    };
    for (const Big &b : {Big{"1e12", std::numeric_limits<int32_t>::max()}, Big{"-1e12", std::numeric_limits<int32_t>::min()},
                         Big{"Infinity", std::numeric_limits<int32_t>::max()}, Big{"-0", 0}, Big{"-7", -7}}) {
        ASSERT_TRUE(sevalue_to_native(eval(b.expr), &p)) << b.expr;
        EXPECT_EQ(std::get<int32_t>(p), b.value) << b.expr;
    }

    p = int32_t{5};
    for (const char *refused : {"true", "'red'", "10n"}) {
        EXPECT_FALSE(sevalue_to_native(eval(refused), &p)) << refused;
        EXPECT_EQ(std::get<int32_t>(p), 5) << refused;
    }
}

TEST_F(MaterialPropertyConversionTest, TexturesTakeOnlyTextureNatives) {
    ox::IntrusivePtr<ox::Texture2D> asset(new ox::Texture2D());
    ox::IntrusivePtr<ox::gfx::Texture> gfxTexture(new ox::gfx::EmptyTexture());
    OtherRecord stranger;
    const uint32_t assetRefs = asset->getRefCount();

    ox::MaterialProperty p;
    ASSERT_TRUE(sevalue_to_native(wrap(gTexture2DClass, asset.get()), &p));
    ASSERT_EQ(p.index(), 10U);
    EXPECT_EQ(std::get<ox::IntrusivePtr<ox::TextureBase>>(p).get(), static_cast<ox::TextureBase *>(asset.get()));
    EXPECT_EQ(asset->getRefCount(), assetRefs + 1) << "the property holds a reference";
    p = std::monostate{};
    EXPECT_EQ(asset->getRefCount(), assetRefs);

    ASSERT_TRUE(sevalue_to_native(wrap(gGfxTextureClass, asset.get(), true), &p));
    EXPECT_EQ(std::get<ox::IntrusivePtr<ox::TextureBase>>(p).get(), static_cast<ox::TextureBase *>(asset.get()))
        << "\"_id\" marks a texture asset whatever the class";

    ASSERT_TRUE(sevalue_to_native(wrap(gGfxTextureClass, gfxTexture.get()), &p));
    ASSERT_EQ(p.index(), 11U);
    EXPECT_EQ(std::get<ox::IntrusivePtr<ox::gfx::Texture>>(p), gfxTexture);

    // Natives of other types are never cast to a texture: the texture is null.
    struct Wrong {
        const char *what;
        Value value;
        size_t index;
    };
    const Wrong wrong[] = {
        {"gfx texture with _id", wrap(gGfxTextureClass, gfxTexture.get(), true), 10},
        {"stranger with _id", wrap(otherClass(), &stranger, true), 10},
        {"stranger in a Texture2D class", wrap(gTexture2DClass, &stranger), 10},
        {"gfx texture in a Texture2D class", wrap(gTexture2DClass, gfxTexture.get()), 10},
        {"asset without _id in another class", wrap(gGfxTextureClass, asset.get()), 11},
        {"stranger in another class", wrap(otherClass(), &stranger), 11},
        {"script-made Other", eval("new Other()"), 11},
    };
    for (const Wrong &w : wrong) {
        p = 1.5F;
        ASSERT_TRUE(sevalue_to_native(w.value, &p)) << w.what;
        ASSERT_EQ(p.index(), w.index) << w.what;
        if (w.index == 10) {
            EXPECT_EQ(std::get<ox::IntrusivePtr<ox::TextureBase>>(p), nullptr) << w.what;
        } else {
            EXPECT_EQ(std::get<ox::IntrusivePtr<ox::gfx::Texture>>(p), nullptr) << w.what;
        }
    }
    EXPECT_EQ(asset->getRefCount(), assetRefs);
}

} // namespace
} // namespace se::test
