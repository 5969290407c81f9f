#pragma once
/// A drop-down panel that borrows the page control of a settings form and
/// shows one tab per page that matters for the job, in a strip of up to four
/// full-width rows above the pages. The loading and the saving panel differ
/// only in their `Traits`.
#include "frontend/settings/drop_down_panel.h"

#include "platform/ui/ui.h"

#include <QColor>
#include <QLabel>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <vector>

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace frontend {

/// Tab colours: the strip, under the mouse, selected (the page's colour).
inline constexpr quint32 kTabNormal = 0xFFEDEFF1;
inline constexpr quint32 kTabHover = 0xFFF7F8F9;
inline constexpr quint32 kTabSelected = 0xFFFFFFFF;
inline constexpr int kTabHeight = 32;

/// A piece of a tab's outline in the tab's state colour: an edge, a square
/// corner, or a join that rounds the tab beside it into the page.
class TTabPiece : public ui::Shape {
    Q_OBJECT
public:
    enum class Kind { square, join_left, join_right };
    TTabPiece(QWidget* parent, const QString& name, Kind kind);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Kind kind_;
};

/// One tab: a label whose tag is its page + 1 and whose background carries
/// the tab's code (row x 100 + page); its separator's tag is the selection mark.
/// Its outline pieces: Rect1 and Rect3 the left and right edges, Rect2 the
/// bottom and Rect4 the top edge, Rect5 and Rect6 the square bottom corners,
/// Rect15 and Rect16 the joins toward the tab before and the tab after.
class TTabLabel : public QLabel {
    Q_OBJECT
public:
    TTabLabel(QWidget* parent, const QString& name, const QString& text, int page);
    int page() const { return page_; }
    int code() const;
    void set_code(int code);
    bool selected() const;
    void set_selected(bool on);
    void paint(quint32 colour);
    quint32 colour() const;
    void set_separator(bool on);
    bool separator_visible() const;
    /// The width the text needs.
    int natural_width() const;
    /// The outline piece "Rect<n>", n in 1..6, 15, 16.
    TTabPiece* piece(int n) const;
    /// Shows or hides the outline pieces named.
    void show_rects(std::initializer_list<int> names, bool on);
    /// Paints the outline pieces named.
    void paint_rects(std::initializer_list<int> names, quint32 colour);

    ui::Shape* background = nullptr; ///< "Rectangle1Style"
    QWidget* separator = nullptr;    ///< "Line1Style"
    QWidget* caption = nullptr;      ///< draws the label's text above its background
    std::array<TTabPiece*, 8> rects{}; ///< Rect1 .. Rect6, Rect15, Rect16

signals:
    void clicked(TTabLabel* tab);
    void hovered(TTabLabel* tab, bool entered);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int page_;
};

class TOptionHostPanel : public TDropDownPanel {
    Q_OBJECT
    // The main window's colour picker keeps the loading panel open through it.
    Q_PROPERTY(bool close1 MEMBER close1)
public:
    struct Traits {
        QString name;          ///< object name of the form
        QSize size;            ///< the window at creation
        int min_width;         ///< narrowest tab
        int designed_rows;     ///< rows the window height is designed for
        bool refuses_close;    ///< `close1` can keep it open
        int close_code;
        QString link;
        QString caption;
        QStringList tabs;      ///< the pool's labels, in page order
    };
    TOptionHostPanel(QWidget* owner, Traits traits);

    // Fields.
    int nTabs = 0, nvTabs = 0, ind = 0, max_level = 1, min_width = 60, window_h = 0;
    bool close1 = true;

    ui::Shape* Panel1 = nullptr;
    ui::Shape* Rectangle1 = nullptr; ///< the strip's grey background
    QWidget* FlowLayout1 = nullptr;  ///< the tab strip
    QWidget* Layout1 = nullptr;      ///< the page area
    QScrollArea* PageScroll = nullptr; ///< holds the borrowed page control
    QWidget* FlowLayout2 = nullptr;  ///< the pool of tab labels
    QLabel* Label1 = nullptr;        ///< the link to the whole form
    QPushButton* Button1 = nullptr;  ///< Apply
    QPushButton* Button2 = nullptr;  ///< Cancel
    QWidget* Rectangle120 = nullptr; ///< the close cross, never shown
    ui::Shape* Layout2 = nullptr;    ///< the arrow towards the opening button
    std::vector<TTabLabel*> pool;    ///< Label_01 .., in page order
    std::vector<TTabLabel*> strip;   ///< the tabs on show, in strip order

    void hide_all();
    void show_all();
    /// The pool label of that page.
    TTabLabel* label(int page) const;
    /// Brings the row next to the page and selects the tab of page `ind`.
    void select_tab(int level, int ind);
    bool is_selected(int i) const;
    void select(int i);
    void deselect(int i);
    int get_index(int i) const;
    /// The row a strip position is in (1 at the top), from its place.
    int row_of(int i) const;

    /// Borrows the form's page control into the page area at x 0.
    void borrow_pages(int top_margin);
    void FormDeactivate() override;

public slots:
    void Button1Click();
    void Label1Click();

protected:
    /// The form whose pages are borrowed.
    virtual QStackedWidget* pages() const = 0;
    virtual QWidget* page_home() const = 0;
    virtual void read_pages() = 0;
    virtual void write_pages() = 0;
    /// Shows the whole form on that page, modally.
    virtual void show_form(int page) = 0;
    virtual void place() = 0;
    virtual void return_pages() {}

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    Traits traits_;

private:
    void show_steps();
    void flow();
    void tab_hover(TTabLabel* tab, bool entered);
    int strip_index(const TTabLabel* tab) const;
    void join_selected();
    void lay_out_frame();
    void fit_pages();
    QMetaObject::Connection page_changed_;
    bool shown_once_ = false; ///< the subclass is complete from the first showing on
};

} // namespace frontend
