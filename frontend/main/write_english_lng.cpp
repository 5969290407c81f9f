// Writes Languages/English.lng beside the programs from the windows' own
// texts, as the main window's developer command does; run by the build.
#include "frontend/actions/uactions.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/main/upopupeditcontext.h"
#include "frontend/settings/uContextMenu.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Every action dialog the program has gives its section.
    frontend::register_action_dialogs();
    frontend::TfMain main_window;
    frontend::TfLangStrings lang_strings;
    // Popups made on demand give their texts too.
    frontend::TfPopupEditContext edit_context(&main_window);
    frontend::TfContextMenu context_menu(&main_window);
    context_menu.editor();
    try {
        main_window.btnLangsClick();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
