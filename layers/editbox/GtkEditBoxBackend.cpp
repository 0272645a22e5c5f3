#include "layers/editbox/EditBoxBackend.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "base/Log.h"

namespace ox::editbox {
namespace {

// One undecorated popup window per process holds the three controls; only the one in use is
// visible. It is moved over the game window's content at each showing.
class GtkBackend final : public Backend {
public:
    explicit GtkBackend(unsigned long parent) : _parentXid(parent) {}
    ~GtkBackend() override {
        if (_window) gtk_widget_destroy(_window);
    }

    bool show(Kind kind, const Frame &frame, const std::string &text, int32_t maxLength) override {
        if (!ensureWindow()) return false;
        _guard = true;
        _kind = kind;
        _maxLength = maxLength;
        gtk_widget_hide(_scroll);
        gtk_widget_hide(_entry);
        gtk_widget_hide(_secure);
        if (kind == Kind::MultiLine) {
            gtk_text_buffer_set_text(buffer(), text.c_str(), static_cast<int>(text.size()));
            gtk_widget_show_all(_scroll);
        } else {
            GtkWidget *field = kind == Kind::Secure ? _secure : _entry;
            gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
            gtk_widget_show(field);
        }
        placeWindow(frame);
        gtk_widget_show(_window);
        gtk_window_present(GTK_WINDOW(_window));
        gtk_widget_grab_focus(activeWidget());
        _guard = false;
        return true;
    }

    void hide() override {
        if (!_window) return;
        _guard = true; // losing focus while closing is not the user ending the editing
        gtk_widget_hide(_window);
        _guard = false;
    }

    std::string text(Kind kind) const override {
        if (!_window) return {};
        if (kind == Kind::MultiLine) {
            GtkTextIter start;
            GtkTextIter end;
            gtk_text_buffer_get_bounds(buffer(), &start, &end);
            gchar *t = gtk_text_buffer_get_text(buffer(), &start, &end, TRUE);
            std::string out = t ? t : "";
            g_free(t);
            return out;
        }
        return gtk_entry_get_text(GTK_ENTRY(kind == Kind::Secure ? _secure : _entry));
    }

    void pump() override {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }

    // The widget that takes the typing.
    GtkWidget *activeWidget() const {
        return _kind == Kind::MultiLine ? _textView : (_kind == Kind::Secure ? _secure : _entry);
    }

private:
    GtkTextBuffer *buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(_textView)); }

    bool ensureWindow() {
        if (_window) return true;
        _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(_window), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(_window), TRUE);
        gtk_window_set_type_hint(GTK_WINDOW(_window), GDK_WINDOW_TYPE_HINT_UTILITY);
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(_window), box);

        _entry = gtk_entry_new();
        _secure = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(_secure), FALSE);
        for (GtkWidget *field : {_entry, _secure}) {
            gtk_box_pack_start(GTK_BOX(box), field, TRUE, TRUE, 0);
            g_signal_connect(field, "insert-text", G_CALLBACK(onEntryInsert), this);
            g_signal_connect(field, "changed", G_CALLBACK(onEntryChanged), this);
            g_signal_connect(field, "activate", G_CALLBACK(onEnded), this);
            g_signal_connect(field, "focus-out-event", G_CALLBACK(onFocusOut), this);
        }
        _textView = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(_textView), GTK_WRAP_WORD_CHAR);
        _scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(_scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(_scroll), _textView);
        gtk_box_pack_start(GTK_BOX(box), _scroll, TRUE, TRUE, 0);
        g_signal_connect(buffer(), "insert-text", G_CALLBACK(onBufferInsert), this);
        g_signal_connect(buffer(), "changed", G_CALLBACK(onBufferChanged), this);
        g_signal_connect(_textView, "focus-out-event", G_CALLBACK(onFocusOut), this);
        gtk_widget_show(box);
        gtk_widget_realize(_window);
        return true;
    }

    void placeWindow(const Frame &frame) {
        int originX = 0;
        int originY = 0;
        GdkDisplay *display = gdk_display_get_default();
        if (_parentXid != 0 && GDK_IS_X11_DISPLAY(display)) {
            Display *x = GDK_DISPLAY_XDISPLAY(display);
            Window child = 0;
            XTranslateCoordinates(x, _parentXid, DefaultRootWindow(x), 0, 0, &originX, &originY, &child);
            GdkWindow *parent = gdk_x11_window_foreign_new_for_display(display, _parentXid);
            if (parent) {
                gdk_window_set_transient_for(gtk_widget_get_window(_window), parent);
                g_object_unref(parent);
            }
        }
        gtk_window_move(GTK_WINDOW(_window), originX + frame.x, originY + frame.y);
        gtk_window_resize(GTK_WINDOW(_window), std::max(1, frame.width), std::max(1, frame.height));
    }

    static void onEntryInsert(GtkEditable *editable, const gchar *text, gint length, gint * /*position*/, gpointer self) {
        auto *b = static_cast<GtkBackend *>(self);
        const std::string inserted(text, length < 0 ? strlen(text) : static_cast<size_t>(length));
        const std::string current = gtk_entry_get_text(GTK_ENTRY(editable));
        if (!acceptsEdit(utf16Length(current), 0, inserted, b->_maxLength, false)) {
            g_signal_stop_emission_by_name(editable, "insert-text");
        }
    }

    static void onBufferInsert(GtkTextBuffer *buf, GtkTextIter * /*at*/, gchar *text, gint length, gpointer self) {
        auto *b = static_cast<GtkBackend *>(self);
        GtkTextIter start;
        GtkTextIter end;
        gtk_text_buffer_get_bounds(buf, &start, &end);
        gchar *all = gtk_text_buffer_get_text(buf, &start, &end, TRUE);
        const size_t current = utf16Length(all ? all : "");
        g_free(all);
        const std::string inserted(text, length < 0 ? strlen(text) : static_cast<size_t>(length));
        if (!acceptsEdit(current, 0, inserted, b->_maxLength, true)) {
            g_signal_stop_emission_by_name(buf, "insert-text");
        }
    }

    static void onEntryChanged(GtkEditable *editable, gpointer self) {
        auto *b = static_cast<GtkBackend *>(self);
        if (!b->_guard && b->_callbacks.changed) b->_callbacks.changed(gtk_entry_get_text(GTK_ENTRY(editable)));
    }

    static void onBufferChanged(GtkTextBuffer * /*buf*/, gpointer self) {
        auto *b = static_cast<GtkBackend *>(self);
        if (!b->_guard && b->_callbacks.changed) b->_callbacks.changed(b->text(Kind::MultiLine));
    }

    static void onEnded(GtkWidget * /*w*/, gpointer self) {
        auto *b = static_cast<GtkBackend *>(self);
        if (!b->_guard && b->_callbacks.editingEnded) b->_callbacks.editingEnded();
    }

    static gboolean onFocusOut(GtkWidget *w, GdkEvent * /*e*/, gpointer self) {
        auto *b = static_cast<GtkBackend *>(self);
        if (w == b->activeWidget() && gtk_widget_get_visible(b->_window)) onEnded(w, self);
        return FALSE;
    }

    unsigned long _parentXid;
    GtkWidget *_window{nullptr};
    GtkWidget *_entry{nullptr};
    GtkWidget *_secure{nullptr};
    GtkWidget *_textView{nullptr};
    GtkWidget *_scroll{nullptr};
    Kind _kind{Kind::SingleLine};
    int32_t _maxLength{INT32_MAX};
    bool _guard{false};
};

} // namespace

std::unique_ptr<Backend> createGtkBackend(unsigned long parentWindow) {
    // GTK draws on X11 here, as the game window does.
    gdk_set_allowed_backends("x11");
    // GTK would switch the whole process to the user's locale, and with it how numbers read.
    gtk_disable_setlocale();
    OX_FAIL_IF(!gtk_init_check(nullptr, nullptr), nullptr, "Edit box: no display for the text input window");
    return std::make_unique<GtkBackend>(parentWindow);
}

} // namespace ox::editbox
