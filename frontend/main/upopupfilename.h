#pragma once
/// The output-name tag popup `TfPopupFileName`, opened by the "+" buttons of
/// the saving settings' name masks: tags by plain captions, grouped in Date,
/// Time and EXIF submenus; the chosen tag goes into the box at the caret.
#include "frontend/main/upopup.h"

#include <QPointer>

class QLineEdit;

namespace frontend {

/// The text with `tag` inserted at `caret` (a selection there is kept,
/// after the tag); `caret` becomes the position right after the tag.
QString insert_tag(const QString& text, int& caret, const QString& tag);

class TfPopupFileName : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupFileName(QWidget* owner);

    /// 1 prefix, 2 name, 3 suffix, 4 thumbnail mask; other values insert nothing.
    int target = 0;
    /// The entry of that object name, on any panel.
    TPopupEntry* entry(const QString& name) const;

    void InsertIntoERenameMask(const QString& tag);
};

/// Opens the popup beside the button for that mask box.
void show_name_tags(QWidget* button, int target);

} // namespace frontend
