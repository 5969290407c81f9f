// Grabs of the colour filter, channel, filter and clean-up dialogs in their
// action tabs, each also in the state that enables its dependent controls.
#include "grab_util.h"
#include "main_window_env.h"

#include "frontend/actions/ucolor_filter_dialogs.h"
#include "frontend/actions/ufilter_dialogs.h"

#include <QTabWidget>

namespace {

class FilterGrab : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        frontend::register_color_filter_dialogs();
        frontend::register_filter_dialogs();
        start();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        frontend::act_forms.clear();
    }
};

TEST_F(FilterGrab, EveryDialogInItsTab)
{
    main->show_step(2);
    const struct {
        const char* id;
        const char* loaded; ///< a line that shows the other state, or none
    } dialogs[] = {
        {"photo_filter", "Photo_filter(0;16;32;48;25;1)"},
        {"color_replace", nullptr},
        {"white_balance", "White_balance(128;128;128)"},
        {"separate_rgb", nullptr},
        {"antialias", nullptr},
        {"blur", nullptr},
        {"noise", nullptr},
        {"jpeg_repair", nullptr},
        {"remove_noise", nullptr},
        {"static_background", "Static_background(/home/user/Pictures/background.jpg;50;50;100;255;255;255;5;0)"},
        {"sharpen", "Sharpen(40)"},
    };
    for (const auto& d : dialogs) {
        ASSERT_TRUE(main->AddAction(d.id)) << d.id;
        QCoreApplication::processEvents();
        grab(*main->TabControl1, QStringLiteral("filter_") + QLatin1String(d.id));
        if (d.loaded) {
            frontend::act_forms.back()->LoadCommand(d.loaded);
            QCoreApplication::processEvents();
            grab(*main->TabControl1, QStringLiteral("filter_") + QLatin1String(d.id) + QStringLiteral("_set"));
        }
    }
}

} // namespace
