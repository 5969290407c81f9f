// Every action dialog family the front end has, registered in one place so
// the program and the language-file writer offer the same dialogs.
#include "frontend/actions/uactions.h"
#include "frontend/actions/ucolor_filter_dialogs.h"
#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/actions/ufilter_dialogs.h"
#include "frontend/actions/uorientation_dialogs.h"
#include "frontend/actions/usize_dialogs.h"
#include "frontend/actions/utone_dialogs.h"
#include "frontend/actions/uwatermark_dialogs.h"

namespace frontend {

void register_action_dialogs()
{
    register_size_dialogs();
    register_orientation_dialogs();
    register_tone_dialogs();
    register_color_filter_dialogs();
    register_filter_dialogs();
    register_drawing_dialogs();
    register_watermark_dialogs();
}

} // namespace frontend
