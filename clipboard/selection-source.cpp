#include "selection-source.h"

namespace {

class GtkSelectionSource : public SelectionSource {
public:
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
