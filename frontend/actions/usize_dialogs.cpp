/*
 * Ties six dialog classes to the names they are registered under; a further size dialog needs its
 * header included above and its own line in `register_size_dialogs`.
 */
#include "frontend/actions/usize_dialogs.h"

#include "frontend/actions/ucanvassize.h"
#include "frontend/actions/ujpegresize.h"
#include "frontend/actions/uresize.h"
#include "frontend/actions/usplit.h"
#include "frontend/actions/usquare.h"
#include "frontend/actions/uupscale.h"

namespace frontend {

void register_size_dialogs()
{
    register_dialog_class<TfResize>("TfResize");
    register_dialog_class<TfCanvasSize>("TfCanvasSize");
    register_dialog_class<TfSquare>("TfSquare");
    register_dialog_class<TfJpegResize>("TfJpegResize");
    register_dialog_class<TfUpscale>("TfUpscale");
    register_dialog_class<TfSplit>("TfSplit");
}

} // namespace frontend
