/*
 * Caps insertions by stepping in on GTK's "insert-text" signal before the default handler puts the
 * text in. Text that fits passes untouched; otherwise the emission is stopped and only the leading
 * part that fits is inserted. The limit and its handler id sit in one record, attached by key to
 * the entry or text buffer, where later calls find it to change the limit or to block the handler.
 */
#include "ui/base/edit_limit.h"

#include <gtk/gtk.h>

#include <wx/textctrl.h>

#include "ui/base/core/edit_limit_model.h"

namespace ui {

namespace {

struct EditLimit {
    size_t limit;
    gulong handler;
};

constexpr const char* kEditLimitKey = "vistrel-edit-limit";

// The object that carries the limit's handler: the entry, or a text view's buffer.
GObject* EditLimitOwner(wxTextCtrl* edit)
{
    GtkWidget* w = edit ? edit->GetConnectWidget() : nullptr;
    if (w && GTK_IS_TEXT_VIEW(w))
        return G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)));
    return w ? G_OBJECT(w) : nullptr;
}

// Runs when the signal's closure is released, which makes the closure the record's owner. The
// keyed pointer is therefore set without a destroy function; a second owner would free it twice.
void EditLimitFree(gpointer data, GClosure*) { delete static_cast<EditLimit*>(data); }

void EditEntryInsert(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data)
{
    auto* limit = static_cast<EditLimit*>(data);
    const size_t current = size_t(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(editable)), -1));
    const glong inserted = g_utf8_strlen(text, length);
    const size_t fits = EditInsertFits(current, 0, size_t(inserted), limit->limit);
    if (fits >= size_t(inserted))
        return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (fits == 0)
        return;
    // Limits count characters but GTK takes bytes: if 2 characters of "aéb" fit, that is 1 + 2 = 3
    // bytes.
    const gint bytes = gint(g_utf8_offset_to_pointer(text, glong(fits)) - text);
    // Blocked so that the nested insertion is not measured again. It advances position, which the
    // caller of the stopped insertion reads back.
    g_signal_handler_block(editable, limit->handler);
    gtk_editable_insert_text(editable, text, bytes, position);
    g_signal_handler_unblock(editable, limit->handler);
}

void EditBufferInsert(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length, gpointer data)
{
    auto* limit = static_cast<EditLimit*>(data);
    const size_t current = size_t(gtk_text_buffer_get_char_count(buffer));
    const glong inserted = g_utf8_strlen(text, length);
    const size_t fits = EditInsertFits(current, 0, size_t(inserted), limit->limit);
    if (fits >= size_t(inserted))
        return;
    g_signal_stop_emission_by_name(buffer, "insert-text");
    if (fits == 0)
        return;
    const gint bytes = gint(g_utf8_offset_to_pointer(text, glong(fits)) - text);
    g_signal_handler_block(buffer, limit->handler);
    // Inserting moves location to the end of the new text, so the iterator stays valid for the
    // caller of the stopped emission.
    gtk_text_buffer_insert(buffer, location, text, bytes);
    g_signal_handler_unblock(buffer, limit->handler);
}

} // namespace

void LimitEditInsertions(wxTextCtrl* edit, size_t limit)
{
    if (!edit)
        return;
    // An edit that is used again takes the new limit.
    if (GObject* owner = EditLimitOwner(edit))
        if (auto* known = static_cast<EditLimit*>(g_object_get_data(owner, kEditLimitKey))) {
            known->limit = limit;
            return;
        }
    GtkWidget* w = edit->GetConnectWidget();
    // The handler id is known only after connecting, so it starts at 0 and is filled in below.
    auto* data = new EditLimit{limit, 0};
    if (GTK_IS_ENTRY(w)) {
        data->handler = g_signal_connect_data(w, "insert-text", G_CALLBACK(EditEntryInsert), data,
                                              EditLimitFree, GConnectFlags(0));
    } else if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        data->handler = g_signal_connect_data(buffer, "insert-text", G_CALLBACK(EditBufferInsert), data,
                                              EditLimitFree, GConnectFlags(0));
    } else {
        // No closure has taken the record here, so it is freed by hand.
        delete data;
        return;
    }
    g_object_set_data(EditLimitOwner(edit), kEditLimitKey, data);
}

void ChangeValueWhole(wxTextCtrl* edit, const wxString& text)
{
    if (!edit)
        return;
    GObject* owner = EditLimitOwner(edit);
    auto* data = owner ? static_cast<EditLimit*>(g_object_get_data(owner, kEditLimitKey)) : nullptr;
    // Setting the text raises insert-text as well; unblocked, the handler would cut text longer
    // than the limit.
    if (data)
        g_signal_handler_block(owner, data->handler);
    edit->ChangeValue(text);
    if (data)
        g_signal_handler_unblock(owner, data->handler);
}

} // namespace ui
