/*
 * Registers six dialog classes under their text names in one call. The includes supply the full
 * class types the template is given, so another dialog needs both its header and a line here.
 */
#include "frontend/actions/uorientation_dialogs.h"

#include "frontend/actions/uautocrop.h"
#include "frontend/actions/uautorotate.h"
#include "frontend/actions/ucrop.h"
#include "frontend/actions/ulens.h"
#include "frontend/actions/umirror.h"
#include "frontend/actions/urotate.h"

namespace frontend {

void register_orientation_dialogs()
{
    register_dialog_class<TfCrop>("TfCrop");
    register_dialog_class<TfAutoCrop>("TfAutoCrop");
    register_dialog_class<TfRotate>("TfRotate");
    register_dialog_class<TfAutoRotate>("TfAutoRotate");
    register_dialog_class<TfMirror>("TfMirror");
    register_dialog_class<TfLens>("TfLens");
}

} // namespace frontend
