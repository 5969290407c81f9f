#pragma once
/// Popup panels: every menu of the front end is a small borderless,
/// transparent window holding rounded panels of text entries. What they
/// share: entries and their hover highlight, submenus that open after a
/// pause, the keyboard, and the close that hands the popup to the main
/// window's close timer, which frees it a little later.
#include <QLabel>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace ui {
class Timer;
} // namespace ui

namespace frontend {

/// Close codes: the main window's close timer frees the popup of the code
/// it is given.
enum ClosePanelCode : int {
    kClosePopupMain = 1,
    kClosePopupActions = 2,
    kClosePopupListBox = 3,
    kClosePopupFileName = 4,
    kClosePopupEditContext = 5,
    kClosePopupDetails = 6,
    kClosePopupAddFiles = 7,
    kCloseFormatPanel = 8,
    kCloseSaveToPanel = 9,
    kCloseFormatSettingsPanel = 10,
    kCloseLoadingPanel = 11,
    kCloseAdditionalPanel = 12,
    kCloseColorDialog = 13,
    kClosePopupDisableTips = 14,
    kClosePopupWatchList = 15,
    kClosePopupContextList = 16,
    kClosePanelCodes = 17, ///< one more than the highest code
};

/// Background of an entry under the mouse, and at rest.
constexpr quint32 kEntryHoverColour = 0xFFEDEFF1u;
constexpr quint32 kEntryRestColour = 0xFFFFFFFFu;

/// One entry of a popup panel; its style lookup carries its kind.
class TPopupEntry : public QLabel {
    Q_OBJECT
public:
    enum class Kind {
        plain,   ///< "Label1Style01": an entry, or an unmarked choice
        marked,  ///< "Label1Style11": the current choice, or an option that is on
        submenu, ///< "Label1Style02": opens a submenu; no click action
    };
    TPopupEntry(QWidget* panel, const QString& name, const QString& text, Kind kind);

    Kind kind() const { return kind_; }
    void set_kind(Kind kind);
    /// A choice or option entry: marked when on, plain when off.
    void set_marked(bool on) { set_kind(on ? Kind::marked : Kind::plain); }
    QString StyleLookup() const;
    /// "Rectangle1Style.Fill.Color".
    QColor fill() const { return fill_; }
    void set_fill(const QColor& c);
    /// The number of the submenu it opens (submenu entries).
    int submenu() const { return submenu_; }
    void set_submenu(int n) { submenu_ = n; }
    QSize sizeHint() const override;

public slots:
    /// What a click does, for the keyboard and assistive tools: a submenu
    /// entry opens its submenu, any other enabled entry is clicked.
    void press();

signals:
    void entered();
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Kind kind_;
    QColor fill_;
    int submenu_ = 0;
};

/// A rounded panel of entries ("Panel2Style1") with a soft shadow.
class TPopupPanel : public QWidget {
    Q_OBJECT
public:
    TPopupPanel(QWidget* form, const QString& name);
    TPopupEntry* add_entry(const QString& name, const QString& text,
                           TPopupEntry::Kind kind = TPopupEntry::Kind::plain);
    void add_separator();
    std::vector<TPopupEntry*> entries() const;
    /// Sizes the panel to its entries.
    void fit();

protected:
    void paintEvent(QPaintEvent*) override;
};

/// The entry under the mouse, shared by every popup; cleared when one shows.
extern QPointer<TPopupEntry> hovered_item;

/// A popup form. One instance per class at a time; the opener creates it on
/// first use, owned by its window, and reuses it while it exists.
class TPopupForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool close1 MEMBER close1)
    Q_PROPERTY(int menu_ind MEMBER menu_ind)
public:
    TPopupForm(QWidget* owner, const QString& name, int close_code);

    /// A close is to schedule the freeing; entry handlers clear it first.
    bool close1 = false;
    /// The submenu the submenu timer opens; 0 none.
    int menu_ind = 0;
    ui::Timer* Timer1 = nullptr;

    int close_code() const { return close_code_; }
    /// The main menu and the output-name tags open a submenu on the left of
    /// its panel when it would cross the screen's right edge.
    void set_flips_at_right_edge(bool on) { flips_right_ = on; }

    /// The first panel is the top panel; submenus are numbered from 1.
    TPopupPanel* add_panel(const QString& name);
    TPopupPanel* add_submenu(int number, const QString& name);
    TPopupPanel* top_panel() const { return top_; }
    TPopupPanel* submenu_panel(int number) const;
    /// The panel that holds an entry of this form.
    TPopupPanel* panel_of(const TPopupEntry* e) const;

    /// Shows the form so that the top panel's top-left corner lies at that
    /// screen point.
    void show_at(QPoint screen_pos);
    /// Hides the form and hands its close code to the main window's close timer.
    void MyClose();
    /// Hides every submenu.
    void close_menus();
    /// Runs an entry's action: the popup hides first (a dialog the action
    /// opens takes over), then closes for good.
    void run_entry(const std::function<void()>& action);

    /// The hover highlight and the submenu timer (mouse and keyboard).
    void entry_enter(TPopupEntry* e);
    /// Opens the submenu of a submenu entry at once, its first entry highlighted.
    void open_submenu_of(TPopupEntry* e);
    /// Opens submenu `menu_ind` beside the hovered entry.
    void Timer1Timer();

protected:
    /// Applies the interface language, clears the hover, sets close1.
    virtual void FormShow();
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void fit_to_panels();
    void open_submenu(int number, bool hover_first);
    void step_hover(int delta);

    int close_code_;
    bool flips_right_ = false;
    TPopupPanel* top_ = nullptr;
    std::map<int, TPopupPanel*> submenus_;
    std::map<int, QPointer<TPopupEntry>> openers_;
};

// ---------------------------------------------------------------------------
// Screen helpers of the main window's unit.

/// Physical pixels per unit of the primary screen; 1 without a screen.
double get_screen_scale();
/// The mouse position on the screen.
QPointF get_mouse_pos();
/// The nearest integer, halves away from zero.
int round_half_away(double v);
/// The two rectangles overlap or touch.
bool rect_inside(double bottom1, double right1, double top1, double left1, double bottom2, double right2,
                 double top2, double left2);

/// Where a submenu opens beside its entry, in the popup form's units: to the
/// right of the entry's panel, or to its left where it would cross the right
/// edge of the work area (popups that flip), level with the entry and pushed
/// up above the work area's bottom; always inside the work area where it fits.
struct TSubmenuPlace {
    QRectF panel;   ///< the entry's panel in the form
    QRectF entry;   ///< the entry in its panel
    QSizeF submenu; ///< the submenu panel
    QPointF form;   ///< the form's top-left corner on the screen
    QRectF work;    ///< the screen's work area (without a taskbar)
    bool flips = false;
};
QPointF submenu_position(const TSubmenuPlace& p);

} // namespace frontend
