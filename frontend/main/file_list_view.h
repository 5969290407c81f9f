#pragma once
/// The widgets that show the file list: the list view `ListBox1` with its
/// item painter for both view modes (thumbnail tiles, detail rows), the
/// list's own scroll bar `ScrollBar1` and the details header `Header1`.
#include "frontend/main/file_list.h"

#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>

namespace ui {
class HeaderItem;
} // namespace ui

namespace frontend {

/// Geometry of the two view modes.
struct TViewGeometry {
    static constexpr int thumb_size = 97;   ///< item width and height
    static constexpr int thumb_margin = 5;  ///< on every side
    static constexpr int detail_margin = 2; ///< above and below
    static constexpr int detail_height_switched = 24; ///< after switching to details
    static constexpr int detail_height_added = 28;    ///< after a file was added in details
};

/// The four columns of the details: name, date, size, dimensions; the name
/// takes what the other three leave.
std::array<QRect, 4> detail_columns(int width, int height = 0);

class TFileListView : public QListView {
    Q_OBJECT
public:
    TFileListView(QWidget* parent, TFileList* list);

    TFileList* list() const { return list_; }
    bool detail_mode() const { return detail_; }
    /// Thumbnails, or details rows of the given item height.
    void set_mode(bool details, int item_height);
    int item_width() const;
    int item_height() const { return item_h_; }
    /// The cell of one item: the item and its margins.
    QSize cell() const { return gridSize(); }
    /// Items in one row: how many cells the view's width holds.
    int per_row() const;
    /// The viewport's top in content coordinates.
    int view_y() const;
    void set_view_y(double y);
    TListGeometry geometry_now() const;
    /// The item at a point of the viewport; -1 for the background.
    int item_at(QPoint viewport_pos) const;
    /// The item's cell in viewport coordinates.
    QRect item_rect(int i) const;
    /// A picture of one item, for dragging it.
    QPixmap snapshot(int i) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TFileList* list_;
    bool detail_ = false;
    int item_h_ = TViewGeometry::thumb_size;
};

/// Paints an item from its fields: the background from its selection, the
/// image or a sign of its file type, its name (and the details columns), the
/// drop-target marker, and the current item's outline while the list has
/// the keyboard.
class TFileItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TFileItemDelegate(TFileListView* view);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// The item the outline marks; -1 for none.
    int current = -1;

private:
    TFileListView* view_;
};

/// The list's own vertical scroll bar: arrows at both ends, shown while the
/// mouse is over it, a track and a thumb that grows wider on hover. The main
/// window sets its geometry and drives it.
class TListScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit TListScrollBar(QWidget* parent);
    /// Visible, "opacity 1".
    double opacity() const { return opacity_; }
    void set_opacity(double o);
    /// The thumb ("Rectbar"): top and height in the track's coordinates.
    double sb_p = 0, sb_h = 0;
    /// "PathTop", "PathBot" shown; the thumb body "Rect11" margins and radius.
    bool arrows_visible = false;
    double rect11_left = 7, rect11_right = 6.5, rect11_radius = 1.25;
    bool top_pressed = false, bottom_pressed = false;
    static constexpr int arrow = 15; ///< each arrow's height
    QSize sizeHint() const override { return {16, 100}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double opacity_ = 0;
};

/// The details header: "Name", "Date", "Size", "Resolution".
class TListHeader : public QWidget {
    Q_OBJECT
public:
    explicit TListHeader(QWidget* parent);
    std::array<ui::HeaderItem*, 4> items{};
    QSize sizeHint() const override { return {400, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace frontend
