#include "platform/editbox/EditBox.h"

#include "base/EngineEvents.h"
#include "base/Log.h"
#include "script/jswrapper/v8/SeApi.h"
#include "platform/editbox/internal/HostWindow.h"
#include "platform/EngineEvents.h"

namespace ox {

bool EditBox::_isShown = false;

namespace {

using editbox::Kind;

struct EditBoxState {
    std::unique_ptr<editbox::Backend> backend;
    bool backendTried{false};
    bool multiLine{false};
    bool password{false};
    int32_t maxLength{INT32_MAX};
    se::Value callback; // jsb.onTextInput, looked up again while undefined
    // A window resize while the box is open ends the editing.
    event::Listener<events::Resize> resizeListener;
    event::Listener<events::BeforeTick> pumpListener;
};

EditBoxState &state() {
    static EditBoxState s;
    return s;
}

void reportToScript(const char *event, const std::string &text) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    EditBoxState &st = state();
    se::AutoHandleScope scope;
    if (st.callback.isUndefined()) {
        se::Value jsb;
        se::Object *global = engine->getGlobalObject();
        if (global && global->getProperty("jsb", &jsb) && jsb.isObject()) {
            se::Value fn;
            jsb.toObject()->getProperty("onTextInput", &fn);
            if (fn.isObject()) {
                st.callback.setObject(fn.toObject(), true);
            } else {
                st.callback = fn;
            }
            // A restarted script environment is asked again.
            engine->addBeforeCleanupHook([] { state().callback.setUndefined(); });
        }
    }
    if (!st.callback.isObject() || !st.callback.toObject()->isFunction()) return;
    se::ValueList args{se::Value(event), se::Value(text)};
    st.callback.toObject()->call(args, nullptr);
}

Kind shownKind() {
    const EditBoxState &st = state();
    if (st.multiLine) return Kind::MultiLine;
    return st.password ? Kind::Secure : Kind::SingleLine;
}

std::unique_ptr<editbox::Backend> makeDefaultBackend() { return editbox::openGtkBackend(editbox_internal::mainWindowX11()); }

void wireBackend(editbox::Backend *backend) {
    if (!backend) return;
    backend->setCallbacks({[](const std::string &text) { reportToScript("input", text); }, [] { EditBox::complete(); }});
    state().pumpListener.bind([] {
        if (editbox::Backend *b = state().backend.get()) b->pump();
    });
}

// The frame arrives with y measured from the bottom of the window's content, as the platform
// views count it; the controls are placed from the top.
editbox::Frame toControlFrame(const EditBox::ShowInfo &info) {
    editbox::Frame frame{info.x, info.y, info.width, info.height};
    const int height = editbox_internal::mainWindowHeight();
    if (height > 0) frame.y = height - info.y - info.height;
    return frame;
}

} // namespace

void EditBox::setBackend(std::unique_ptr<editbox::Backend> backend) {
    EditBoxState &st = state();
    if (st.backend) st.backend->hide();
    st.backend = std::move(backend);
    st.backendTried = true;
    wireBackend(st.backend.get());
}

editbox::Backend *EditBox::getBackend() { return state().backend.get(); }

void EditBox::show(const ShowInfo &showInfo) {
    EditBoxState &st = state();
    if (!st.backend && !st.backendTried) {
        st.backendTried = true;
        st.backend = makeDefaultBackend();
        wireBackend(st.backend.get());
    }
    st.multiLine = showInfo.isMultiline;
    st.maxLength = showInfo.maxLength;
    st.password = showInfo.inputType == "password";
    OX_FAIL_IF(!st.backend ||
               !st.backend->show(shownKind(), toControlFrame(showInfo), showInfo.defaultValue, st.maxLength), ,
               "Edit box: the text input cannot be shown");
    st.resizeListener.bind([](int32_t, int32_t, uint32_t) { EditBox::complete(); });
    _isShown = true;
}

void EditBox::hide() {
    EditBoxState &st = state();
    if (st.backend) st.backend->hide();
    _isShown = false;
}

bool EditBox::complete() {
    if (!_isShown) return false;
    EditBoxState &st = state();
    const std::string text = st.backend ? st.backend->text(shownKind()) : std::string();
    reportToScript("complete", text);
    if (st.backend) st.backend->hide();
    _isShown = false;
    return true;
}

} // namespace ox
