// Every action dialog hosted in its tab, at the main window's default and
// minimum size: no visible control reaches past the tab's page.
#include "action_dialogs_env.h"
#include "grab_util.h"

#include "frontend/actions/uactions.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QTabWidget>

namespace {

class ActionDialogsFit : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        frontend::register_action_dialogs();
    }
};

// Visible widgets under `parent` whose rectangle leaves the page's; what a
// scroll area holds is its own to show.
void outside(QWidget* page, QWidget* parent, std::vector<std::string>& out)
{
    const QRect inside = page->rect();
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(page) || w->isWindow())
            continue;
        const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            out.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() + " " +
                          std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                          "x" + std::to_string(r.height()) + " in " + std::to_string(inside.width()) + "x" +
                          std::to_string(inside.height()));
        if (!qobject_cast<QAbstractScrollArea*>(w))
            outside(page, w, out);
    }
}

// Each view a dialog offers (Simple and Advanced), in turn.
std::vector<QPushButton*> view_buttons(QWidget* page)
{
    std::vector<QPushButton*> out;
    for (const char* name : {"advSimpleOff", "advSimpleOn"})
        if (auto* b = page->findChild<QPushButton*>(QLatin1String(name)))
            out.push_back(b);
    return out;
}

TEST_F(ActionDialogsFit, EveryControlLiesInsideItsTab)
{
    // The window as it first opens with the settings' default size, and at
    // the smallest size it allows.
    TMainSettings defaults;
    defaults.SetDefault();
    store_geometry(100, 100, defaults.window_width, defaults.window_height);
    restart();
    main->gMessageHandler->fOnMessage = {};
    main->show_step(2);
    // (On a small screen the two are one.)
    for (const QSize size : {main->size(), main->minimumSize()}) {
        main->resize(size);
        QCoreApplication::processEvents();
        for (const std::string& id : frontend::action_dialog_ids()) {
            SCOPED_TRACE(id + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            add_any(id);
            QWidget* page = main->TabControl1->currentWidget();
            ASSERT_NE(page, nullptr);
            const auto check = [&](const char* view) {
                QCoreApplication::processEvents();
                std::vector<std::string> out;
                outside(page, page, out);
                for (const std::string& s : out)
                    ADD_FAILURE() << view << ": " << s;
            };
            check("first view");
            for (QPushButton* b : view_buttons(page)) {
                b->click();
                check(b->objectName() == QLatin1String("advSimpleOff") ? "advanced view" : "simple view");
            }
        }
    }
    // The smallest window with the Resize tab in its advanced view, to look at.
    for (int i = 0; i < main->TabControl1->count(); ++i)
        if (main->TabControl1->tabText(i) == QLatin1String("Resize"))
            main->TabControl1->setCurrentIndex(i);
    for (QPushButton* b : view_buttons(main->TabControl1->currentWidget()))
        if (b->objectName() == QLatin1String("advSimpleOff"))
            b->click();
    QCoreApplication::processEvents();
    grab(*main, QStringLiteral("smallest_window_resize_advanced"));
}

} // namespace
