// Grabs of the colour and tone dialogs in their action tabs.
#include "grab_util.h"
#include "main_window_env.h"

#include "frontend/actions/utone_dialogs.h"

#include <QTabWidget>

namespace {

// Shows each listed colour or tone dialog in the main window and grabs the tab control under a
// name built from the dialog's id, with the dialogs registered before the window starts.
class ToneGrab : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        frontend::register_tone_dialogs();
        start();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        frontend::act_forms.clear();
    }
};

TEST_F(ToneGrab, EveryDialogInItsTab)
{
    main->show_step(2);
    for (const char* id : {"bc", "rgb", "hue_sat", "exposure", "auto_enhance", "gamma", "invert", "auto_contrast",
                           "convert_to_black_white", "colordepth"}) {
        ASSERT_TRUE(main->AddAction(id)) << id;
        // Lets pending layout and paint events run before the grab.
        QCoreApplication::processEvents();
        grab(*main->TabControl1, QStringLiteral("tone_") + QLatin1String(id));
    }
}

} // namespace
