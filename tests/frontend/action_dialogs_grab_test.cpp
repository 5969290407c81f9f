// The size, canvas, cropping and orientation dialogs, each in its tab beside
// the preview (Resize in both views), grabbed for a person to look at.
#include "action_dialogs_env.h"
#include "grab_util.h"

#include "frontend/actions/uresize.h"

#include <QPushButton>
#include <QTabWidget>

namespace {

TEST_F(ActionDialogs, GrabEachDialogInItsTab)
{
    const char* ids[] = {"resize2", "canvas_size2", "square", "jpeg_resize", "upscale", "split",
                         "crop", "auto_crop", "rotate", "auto_rotate", "mirror", "remove_distortion"};
    main->resize(1100, 760);
    for (const char* id : ids) {
        add_any(id);
        QCoreApplication::processEvents();
        grab(*main->TabControl1, QStringLiteral("dialog_") + QLatin1String(id));
    }
    auto& r = dynamic_cast<frontend::TfResize&>(*frontend::act_forms.front());
    main->TabControl1->setCurrentIndex(0);
    r.view->advSimpleOff->click();
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("dialog_resize2_advanced"));
}

} // namespace
