/*
 * Ties the two watermark form classes to their class names as strings, through
 * register_dialog_class.
 */
#include "frontend/actions/uwatermark_dialogs.h"

#include "frontend/actions/uimagewatermark.h"
#include "frontend/actions/utextwatermark.h"

namespace frontend {

void register_watermark_dialogs()
{
    register_dialog_class<TfImageWatermark>("TfImageWatermark");
    register_dialog_class<TfTextWatermark>("TfTextWatermark");
}

} // namespace frontend
