#pragma once
/// What assistive tools see of controls whose class says nothing of their
/// use: a label that is a menu entry, a painted tile that is a button, a
/// button that is shown dimmed. Such a control gets a role of its own; its
/// name is its accessible name or else its text; its press action runs the
/// control's slot `press()` where it has one (a button is clicked).
#include <QAccessible>
#include <QWidget>

namespace ui {

/// The role assistive tools report for `w` from now on.
void set_accessible_role(QWidget* w, QAccessible::Role role);
/// A control drawn as unavailable while it still takes clicks (a wizard's
/// "Next" that shakes what is missing): reported as disabled while `dimmed`.
void set_accessible_dimmed(QWidget* w, bool dimmed);
/// A menu entry that is a choice or option: reported checkable, and checked
/// while `on`.
void set_accessible_checked(QWidget* w, bool on);
/// A menu entry that opens a submenu.
void set_accessible_has_popup(QWidget* w, bool has_popup);
/// Tells assistive tools that `w` now has the focus (a highlight moved by
/// the keyboard inside a window that keeps the focus itself).
void notify_accessible_focus(QWidget* w);

} // namespace ui
