#include "selection_source.h"

#include <gdk/gdkx.h>

namespace {

class GtkSelectionSource : public SelectionSource {
public:
    // Asked of the X server itself: GDK's own owner lookup knows only the
    // windows of this program.
    bool hasOwner(SelectionSlot &slot) override
    {
        GdkDisplay *display = gtk_clipboard_get_display(slot.clipboard);
        for (GdkAtom selection : {GDK_SELECTION_CLIPBOARD, GDK_SELECTION_PRIMARY}) {
            if (gtk_clipboard_get_for_display(display, selection) != slot.clipboard)
                continue;
            Atom atom = gdk_x11_atom_to_xatom_for_display(display, selection);
            return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), atom) != None;
        }
        return true;
    }

    bool waitForText(SelectionSlot &slot, std::string *text) override
    {
        gchar *got = gtk_clipboard_wait_for_text(slot.clipboard);
        if (!got)
            return false;
        text->assign(got);
        g_free(got);
        return true;
    }

    bool waitForTargets(SelectionSlot &slot) override
    {
        GdkAtom *targets = nullptr;
        gint count = 0;
        gboolean answered = gtk_clipboard_wait_for_targets(slot.clipboard, &targets, &count);
        g_free(targets);
        return answered;
    }

    void offerText(SelectionSlot &slot, const std::string &text) override
    {
        gtk_clipboard_set_text(slot.clipboard, text.c_str(), -1);
    }
};

GtkSelectionSource gtkSource;
SelectionSource *current = &gtkSource;

} // namespace

SelectionSource &selectionSource()
{
    return *current;
}

void setSelectionSource(SelectionSource *source)
{
    current = source ? source : &gtkSource;
}
