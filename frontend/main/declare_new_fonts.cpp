// The installed font families and the desktop's font dialog.
#include "frontend/main/declare_new.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontDialog>

namespace frontend {

void list_fonts(QStringList& list)
{
    QString last;
    for (const QString& family : QFontDatabase::families()) {
        // `last` is null until a family has been added, so the first one is always kept; equal
        // names that are not neighbours, as in A, B, A, all stay.
        if (!last.isNull() && family.compare(last, Qt::CaseInsensitive) == 0)
            continue;
        list.append(family);
        last = family;
    }
}

bool choose_font(QFont& font, QWidget* owner)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner);
    // After a cancel the caller's font stays untouched.
    if (ok)
        font = chosen;
    return ok;
}

} // namespace frontend
