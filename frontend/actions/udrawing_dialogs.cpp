/*
 * Holds what the drawing and composition dialogs have in common: their registration by class name,
 * a path row with a browse button, and the conversion between a box's text and an action line's
 * parameter. A dialog builds its rows with make_path_field, then writes them through param_text
 * and loads them through set_param_text, which must stay exact inverses.
 */
#include "frontend/actions/udrawing_dialogs.h"

#include "frontend/actions/ubackgroundchange.h"
#include "frontend/actions/uborder.h"
#include "frontend/actions/uclone.h"
#include "frontend/actions/uimagereplace.h"
#include "frontend/actions/uprimitives.h"
#include "frontend/actions/ushadow.h"
#include "frontend/actions/ustylize.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/text.h"

#include <QLineEdit>
#include <QPushButton>

namespace frontend {

void register_drawing_dialogs()
{
    register_dialog_class<TfBackgroundChange>("TfBackgroundChange");
    register_dialog_class<TfBorder>("TfBorder");
    register_dialog_class<TfShadow>("TfShadow");
    register_dialog_class<TfPrimitives>("TfPrimitives");
    register_dialog_class<TfClone>("TfClone");
    register_dialog_class<TfImageReplace>("TfImageReplace");
    register_dialog_class<TfStylize>("TfStylize");
}

QLineEdit* make_path_field(TActForm& form, const char* name, int x, int y, int w, const QString& caption,
                           const char* button_name, QPushButton** button)
{
    QLineEdit* box = make_field(&form, name, QString(), x, y, caption);
    box->resize(w, 24);
    auto* b = new QPushButton(QStringLiteral("..."), &form);
    b->setObjectName(QLatin1String(button_name));
    // The button starts 4 pixels past the box: with x 8 and width 330 it covers 342 to 374.
    b->setGeometry(x + w + 4, y, 32, 24);
    b->setAccessibleName(caption + QStringLiteral(": choose file"));
    b->setToolTip(b->accessibleName());
    // textChanged also fires for setText, so a chosen file is reported here and the click handler
    // needs no report of its own.
    QObject::connect(box, &QLineEdit::textChanged, &form, [&form] { report_change(form); });
    QObject::connect(b, &QPushButton::clicked, &form, [b, box] {
        // The form itself stays hidden: the dialog belongs to the tab's window.
        const QString file = choose_file(b->window(), QString(), QString());
        // An empty name means that nothing was chosen, and the old path stays.
        if (!file.isEmpty())
            box->setText(file);
    });
    *button = b;
    return box;
}

std::string param_text(const QLineEdit* box) { return plat::escape_action_param(box->text().toStdString()); }

void set_param_text(QLineEdit* box, const std::string& param)
{
    box->setText(QString::fromStdString(plat::unescape_action_param(param)));
}

} // namespace frontend
