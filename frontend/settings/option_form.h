#pragma once
/// The frame the option windows share: a page menu in a scroll box on the
/// left, the page control beside it (lent to a drop-down panel at times),
/// OK and Cancel below.
#include <QDialog>

#include <vector>

class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;

namespace frontend {

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    /// A modal window of that name and caption; the caption gets one blank
    /// in front, as every option window's does.
    TOptionForm(QWidget* owner, const QString& name, const QString& caption, QSize size);

    int ind = 0;     ///< the page to open; read when shown
    int pos_x = 228; ///< the page control's place beside the menu

    QScrollArea* VertScrollBox1 = nullptr; ///< the page menu's scroll box
    QStackedWidget* TabControl1 = nullptr;
    QWidget* PageArea = nullptr; ///< where the page control lives when not borrowed
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;

    /// Shows that page's menu entry as the current one, and only it.
    void restyle_menu(int page);
    /// Centres the window on the main window's panel.
    void centre_on_main();

protected:
    /// OK: stores the pages and closes, or keeps the window open.
    virtual void ok_pressed() = 0;
    /// The page control back from a panel, at its place and on show.
    void reclaim_pages();
    /// The menu entries, top to bottom; their tag is their page.
    std::vector<QRadioButton*> menu_entries;

    void resizeEvent(QResizeEvent* e) override;
};

} // namespace frontend
