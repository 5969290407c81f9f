/*
 * Pairs each of four dialog classes with a string spelling the same class name, one call per
 * class.
 */
#include "frontend/actions/ucolor_filter_dialogs.h"

namespace frontend {

void register_color_filter_dialogs()
{
    register_dialog_class<TfPhotoFilter>("TfPhotoFilter");
    register_dialog_class<TfSelectiveColorChange>("TfSelectiveColorChange");
    register_dialog_class<TfWhiteBalance>("TfWhiteBalance");
    register_dialog_class<TfSeparate>("TfSeparate");
}

} // namespace frontend
