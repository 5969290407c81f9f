#pragma once
/// The output-format chooser `TfFormatPanel`: 69 format tiles in three
/// letter groups and, below them, five slots with the formats chosen last.
/// In main mode a choice becomes the main window's output format at once and
/// the recent list is saved; in editor mode it is left in `ext` and `color`
/// for the automation editor that opened the panel.
#include "frontend/settings/drop_down_panel.h"

#include <QColor>
#include <QString>

#include <array>
#include <vector>

class QLabel;

namespace ui {
class Shape;
}

namespace frontend {

/// Outer border of a marked or hovered tile.
inline constexpr quint32 kTileMark = 0xFF435765;
inline constexpr quint32 kTileGreyText = 0xFF808080;

/// One tile or recent slot: a rounded rectangle with the format name, an
/// outer border and an inner border; its `Tag` 1 marks the current choice.
class TFormatTile : public QWidget {
    Q_OBJECT
public:
    TFormatTile(QWidget* parent, const QString& name, const QString& text, quint32 fill);
    QString text() const;
    void set_text(const QString& t);
    quint32 fill() const { return fill_; }
    void set_fill(quint32 argb);
    quint32 outer() const { return outer_; }
    void set_outer(quint32 argb);
    double inner_width() const { return inner_; }
    void set_inner_width(double w);
    quint32 text_colour() const { return text_colour_; }
    void set_text_colour(quint32 argb);
    bool marked() const;
    void set_marked(bool on);
    /// The tile's own look: white text on a colour, grey text and an inner
    /// border on white.
    void restyle();
    bool white() const { return fill_ == 0xFFFFFFFFu; }
    QLabel* caption = nullptr; ///< "Text1" .. "Text5" on the slots

public slots:
    /// What a click does, for the keyboard and assistive tools.
    void press() { emit clicked(this); }

signals:
    void clicked(TFormatTile* tile);
    void hovered(TFormatTile* tile, bool entered);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    /// Enter and Space choose the tile; the arrows move to the next tile that way.
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    /// The keys a tile answers are its own, not the main window's shortcuts.
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    quint32 fill_;
    quint32 outer_ = 0xFFFFFFFFu;
    quint32 text_colour_ = 0xFFFFFFFFu;
    double inner_ = 0;
};

class TfFormatPanel : public TDropDownPanel {
    Q_OBJECT
public:
    explicit TfFormatPanel(QWidget* owner);

    /// Editor mode: shown modally until a choice or Esc closes it.
    void exec();
    void FormDeactivate() override;

    /// Fills the slots from [Formats] Last_exts (step of every showing).
    void fill_slots();
    void tile_click(TFormatTile* tile);
    void slot_click(TFormatTile* slot);
    /// The tile of that name as it is written; none when there is none.
    TFormatTile* tile(const QString& name) const;
    const std::vector<TFormatTile*>& tiles() const { return tiles_; }

    // Fields.
    bool main = true;
    QString ext;
    quint32 color = 0;

    ui::Shape* Panel1 = nullptr;  ///< the panel body
    TPanelArrow* Layout2 = nullptr; ///< the arrow towards the main window's button
    std::array<TFormatTile*, 5> recent{}; ///< slots 1 (most recent) to 5

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void deliver(const QString& name, quint32 colour);
    void hover(TFormatTile* t, bool entered);
    std::vector<TFormatTile*> tiles_;
};

} // namespace frontend
