#include "bindings/auto-2d/jsb_2d_conversions.h"

#include <cstdint>

#include "2d/ScriptBytes.h"
#include "bindings/auto/JSBNativeDataHolder.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"

namespace ox::bind2d {

bool sevalue_to_native(const se::Value &from, Bytes *to, se::Object * /*ctx*/) { // NOLINT
    // A native data holder gives the bytes it holds, shared: its destroy() leaves them to the
    // records that keep their address.
    if (const JSBNativeDataHolder *holder = ox::bindgen::dataHolderOf(from)) {
        to->bytes = SharedBytes{};
        if (holder->getLength() > UINT32_MAX) return false;
        to->bytes.owner = holder->bytes();
        to->bytes.data = holder->getData();
        to->bytes.byteLength = static_cast<uint32_t>(holder->getLength());
        return true;
    }
    return sharedBytesFromScript(from, &to->bytes);
}

bool retBlock(se::Value &to, se::Object *block) {
    if (block) {
        to.setObject(block);
    } else {
        to.setNull();
    }
    return true;
}

bool retStaticDrawInfos(se::Value &to, const RenderEntity *entity) {
    se::HandleObject array(se::Object::createArrayObject(RenderEntity::STATIC_DRAW_INFO_CAPACITY));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < RenderEntity::STATIC_DRAW_INFO_CAPACITY; ++i) {
        if (!ox::bindgen::retPtr(element, entity->getStaticRenderDrawInfo(i))) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

} // namespace ox::bind2d
