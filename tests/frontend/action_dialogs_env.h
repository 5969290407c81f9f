#pragma once
// The real size, canvas, cropping and orientation dialogs hosted in the main
// window's action tabs, with the previews they ask for counted.
#include "main_window_env.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "frontend/actions/uactions.h"
#include "frontend/actions/uorientation_dialogs.h"
#include "frontend/actions/usize_dialogs.h"
#include "frontend/main/mymessagehandler.h"
#include "platform/text.h"

#include <string>

class ActionDialogs : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        frontend::register_size_dialogs();
        frontend::register_orientation_dialogs();
        start();
        main->gMessageHandler->fOnMessage = [this](int id, int, int) {
            if (id == frontend::msg_edit_small)
                ++small_posts;
        };
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        frontend::act_forms.clear();
    }
    // A new dialog in its own tab, as the add-action table makes it.
    template <class Dialog>
    Dialog& add(const std::string& id)
    {
        EXPECT_TRUE(main->AddAction(id)) << id;
        auto* d = dynamic_cast<Dialog*>(frontend::act_forms.back().get());
        EXPECT_NE(d, nullptr) << id;
        QCoreApplication::processEvents();
        small_posts = 0;
        return *d;
    }
    frontend::TActForm& add_any(const std::string& id) { return add<frontend::TActForm>(id); }
    // Loads a line as a chain file does: in the loading state.
    static void load(frontend::TActForm& d, const std::string& line)
    {
        d.loading = true;
        d.LoadCommand(line);
        d.loading = false;
    }
    int small_posts = 0;
};

/// The engine's parser reads the line (into `out` when given) and its
/// keyword table takes the count.
inline bool engine_takes(const std::string& line, tv::Script_com* out = nullptr)
{
    tv::Script_com c;
    tv::command_params(line, c);
    if (out)
        *out = c;
    if (c.count < 0)
        return false;
    std::size_t n = 0;
    const tv::TActionKeyword* rows = tv::action_keywords(n);
    const std::string name = plat::lower_ascii(c.name);
    for (std::size_t i = 0; i < n; ++i)
        if (name == rows[i].keyword)
            return rows[i].counts.accepts(c.count);
    return false;
}
