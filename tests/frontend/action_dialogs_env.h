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

#include <QTabWidget>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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
    // The engine matches the colour-depth keywords in capitals, the rest in
    // lower case: either way, regardless of the line's own case.
    for (std::size_t i = 0; i < n; ++i)
        if (plat::iequals(c.name, rows[i].keyword))
            return rows[i].counts.accepts(c.count);
    return false;
}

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
    // One user change (or none) writes `line`, asking for one preview per
    // change; the engine runs the line; a fresh dialog loaded with it writes
    // it unchanged and asks for nothing.
    void expect_row(const std::string& id, const std::function<void(frontend::TActForm&)>& change,
                    const std::string& line, int changes = 1)
    {
        SCOPED_TRACE(line);
        frontend::TActForm& d = add_any(id);
        if (change)
            change(d);
        QCoreApplication::processEvents();
        EXPECT_EQ(d.GetCommand(), line);
        EXPECT_EQ(small_posts, change ? changes : 0);
        EXPECT_EQ(d.was_changed, change != nullptr);
        EXPECT_TRUE(engine_takes(line));

        frontend::TActForm& fresh = add_any(id);
        load(fresh, line);
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.GetCommand(), line);
        EXPECT_EQ(small_posts, 0);
    }
    // A line loaded into a new dialog of the identifier, then what it writes.
    void expect_load(const std::string& id, const std::string& line, const std::string& written)
    {
        SCOPED_TRACE(line);
        frontend::TActForm& d = add_any(id);
        load(d, line);
        EXPECT_EQ(d.GetCommand(), written);
    }
    // Saves the chain of tabs, loads it back (`reloaded` looks at it) and
    // saves it again: both files are the same.
    void expect_chain_reloads(int tabs, const std::function<void()>& reloaded = {})
    {
        const std::string first = (dir / "chain1.txt").string();
        const std::string second = (dir / "chain2.txt").string();
        ASSERT_TRUE(main->save_actions(first));
        ASSERT_TRUE(main->load_actions(first));
        ASSERT_EQ(main->TabControl1->count(), tabs);
        if (reloaded)
            reloaded();
        ASSERT_TRUE(main->save_actions(second));
        const auto bytes = [](const std::string& f) {
            std::ifstream in(f, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        };
        EXPECT_FALSE(bytes(first).empty());
        EXPECT_EQ(bytes(first), bytes(second));
    }
    int small_posts = 0;
};

/// A change made on the dialog class the row's identifier creates.
template <class D>
std::function<void(frontend::TActForm&)> on(std::function<void(D&)> f)
{
    return [f](frontend::TActForm& d) { f(dynamic_cast<D&>(d)); };
}
