// Placeholders for operations and handlers whose subjects are not built yet.
// Each subject removes its group here when it lands.
#include "app_state.h"
#include "handlers.h"

extern "C" {

}
