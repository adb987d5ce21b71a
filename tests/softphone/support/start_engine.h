// Starting tolvo's engine in a GTK test.
#pragma once

#include "backend_start.h"
#include "gtk_pump.h"

// Starts the engine from the settings in the UI as main does, without the
// GDK lock (taken again after); backend_start's result.
inline int start_engine()
{
    int result = 0;
    without_gdk_lock([&result] { result = backend_start(); });
    return result;
}
