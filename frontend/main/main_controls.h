#pragma once
/// The main window's own controls: the turning logo, the buttons that draw
/// their own glyphs, the output-format and output-folder buttons, the resize
/// handles and the step panel with its two tabs.
#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace ui {
class Shape;
} // namespace ui

namespace frontend {

/// The turning logo of the title line.
class TLogo : public QWidget {
    Q_OBJECT
public:
    explicit TLogo(QWidget* parent);
    double RotationAngle() const { return angle_; }
    void setRotationAngle(double degrees);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double angle_ = 0;
};

/// A button that draws its own glyph: the title buttons, the menu button and
/// the icon buttons of the bottom bar. Its hint names it.
class TIconButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { menu, minimize, maximize, restore, close, gear, sliders, tips };
    TIconButton(QWidget* parent, const QString& name, Glyph glyph, const QString& hint, QSize size);
    void set_glyph(Glyph g);
    Glyph glyph() const { return glyph_; }
    /// Background and line colours at rest; hovering darkens the background.
    void set_colours(const QColor& back, const QColor& lines);
    QColor back_colour() const { return back_; }
    QColor line_colour() const { return lines_; }
    void set_corner_radius(qreal top_right) { corner_ = top_right; update(); }
    /// Off for a button whose owner paints its hover look itself.
    void set_hover_shade(bool on) { hover_shade_ = on; }
    QSize sizeHint() const override { return size_; }
signals:
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Glyph glyph_;
    QSize size_;
    QColor back_ = Qt::transparent;
    QColor lines_ = QColor(0x30, 0x33, 0x38);
    qreal corner_ = 0;
    bool hover_ = false;
    bool hover_shade_ = true;
};

/// The output-format button: the format's name on the format's colour.
class TFormatButton : public QAbstractButton {
    Q_OBJECT
public:
    TFormatButton(QWidget* parent, const QString& name);
    QLabel* text_element() const { return text_; }
    ui::Shape* colour_element() const { return shape_; }
    /// Paints the button's shape; the text stays readable on it.
    void set_colour(const QColor& c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    ui::Shape* shape_;
    QLabel* text_;
};

/// The output-folder button: a folder sign and the folder, cut to fit.
class TFolderButton : public QAbstractButton {
    Q_OBJECT
public:
    TFolderButton(QWidget* parent, const QString& name);
    QSize sizeHint() const override { return {259, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

/// One of the eight transparent handles that straddle the panel's edges.
class TResizeHandle : public QWidget {
    Q_OBJECT
public:
    TResizeHandle(QWidget* parent, const QString& name, int zone, Qt::CursorShape cursor);
    int zone() const { return zone_; }
signals:
    void entered(int zone);

protected:
    void enterEvent(QEnterEvent*) override;

private:
    int zone_;
};

/// One tab of the step panel, a style element of it: a filled shape holding
/// the step's title and its counter badge.
class TStepTab : public QAbstractButton {
    Q_OBJECT
public:
    TStepTab(QWidget* parent, const QString& name, const QString& text_name, const QString& badge_name,
             const QString& badge_text_name);
    void set_fill(const QColor& c);
    QColor fill() const { return fill_; }
    QLabel* text_element() const { return text_; }
    ui::Shape* badge() const { return badge_; }
    QLabel* badge_text() const { return badge_text_; }
    /// The counter badge: hidden for 0, else showing the number.
    void set_badge(int count);
    /// How much wider the tab is for its badge (0 while it is hidden).
    int badge_room() const;
    /// The title's left offset; the tab is twice that wider than the title.
    static constexpr int text_x = 16;
    /// A tab with its badge is this much wider.
    static constexpr int badge_extra = 23;
signals:
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor fill_;
    QLabel* text_;
    ui::Shape* badge_;
    QLabel* badge_text_;
};

/// The step switch below the title line: step 1 (files) and step 2 (actions).
class TStepPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStepPanel(QWidget* parent);
    TStepTab* tab(int step) const { return step == 1 ? tab1_ : tab2_; }
    /// Each tab as wide as twice its title's offset plus the title.
    void fit_tabs();
    QSize sizeHint() const override { return {400, 35}; }

private:
    TStepTab* tab1_;
    TStepTab* tab2_;
};

} // namespace frontend
