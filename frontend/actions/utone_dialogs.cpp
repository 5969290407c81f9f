/*
 * Registers a factory for each tone and colour dialog under its class name, so that a dialog can
 * be made from that name and an id.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

namespace {

// The name is passed separately from the type, so both must agree in each call below.
template <class Dialog>
void add(const char* class_name)
{
    register_action_dialog(class_name, [](const std::string& id) { return std::make_unique<Dialog>(id); });
}

} // namespace

void register_tone_dialogs()
{
    add<TfBC>("TfBC");
    add<TfColorBalance>("TfColorBalance");
    add<TfHueSaturation>("TfHueSaturation");
    add<TfExposure>("TfExposure");
    add<TfAutoEnhance>("TfAutoEnhance");
    add<TfGammaCorrection>("TfGammaCorrection");
    add<TfInvert>("TfInvert");
    add<TfAutoContrast>("TfAutoContrast");
    add<TfBlackWhite>("TfBlackWhite");
    add<TfColorDepth>("TfColorDepth");
}

} // namespace frontend
