#pragma once
/// The file list of the main window as a model without widgets: one item per
/// file in the user's order, each with its name, its hint (the full path, and
/// the file information once it is known), its identity and its selection.
/// A `QListView` shows it; the window's routines change it.
#include <QAbstractListModel>
#include <QImage>
#include <QRectF>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frontend {

/// One file of the list.
struct TFileItem {
    QString text;         ///< the file name with extension, without folder
    std::string hint;     ///< the full path; later followed by CR and information lines
    QString text_id;      ///< "Text_id.Text": the time of adding "hhmmsszzz" and a random 0..98
    QString text1;        ///< "Text1.Text": the date column
    QString text2;        ///< "Text2.Text": the size column
    QString text3;        ///< "Text3.Text": the dimensions column
    int icon_tag = 0;     ///< "icon.Tag": 1 once a thumbnail is set
    int text_tag = 0;     ///< "text.Tag": 1 once the information is set
    bool line1_visible = false; ///< "Line1Style.Visible": the drop-target marker
    bool selected = false;
    QImage image;         ///< thumbnail or file-type icon
};

/// The text of a hint before its first CR; the whole text when it holds none.
std::string get_path_from_hint(std::string_view hint);

/// The identity of an item added now: local time "hhmmsszzz" and a random
/// integer from 0 to 98.
QString new_text_id();

/// Background of an item: selected, and not.
constexpr quint32 kItemSelectedColour = 0xFFEDEFF1u;
constexpr quint32 kItemClearColour = 0x00FFFFFFu;

class TFileList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TFileList(QObject* parent = nullptr);

    /// Every item, also those appended inside an update that the view has
    /// not been told of yet.
    int count() const { return static_cast<int>(items_.size()); }
    bool valid(int i) const { return i >= 0 && i < count(); }
    const TFileItem& item(int i) const { return items_[static_cast<std::size_t>(i)]; }
    /// For a change of an item's content; the view repaints it (at the end
    /// of an update when one is open).
    TFileItem& edit(int i);

    /// A list update: additions and repaints are gathered and reach the view
    /// once, when the outermost update ends.
    void BeginUpdate();
    void EndUpdate();
    bool updating() const { return update_depth_ > 0; }

    void append(TFileItem item);
    void clear();
    /// Removes every selected item; returns how many went and the index,
    /// after the removal, at which the last removed item stood (0 when none).
    std::pair<int, int> remove_selected();
    /// Moves one item to a new index (the other items keep their order).
    void move(int from, int to);

    void set_selected(int i, bool on);
    bool selected(int i) const { return valid(i) && item(i).selected; }
    void set_all_selected(bool on);
    int selected_count() const;
    void set_marker(int i, bool on);

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void changed(int i);
    void flush();

    std::vector<TFileItem> items_;
    int shown_ = 0;           ///< rows the view knows of
    int update_depth_ = 0;
    int changed_first_ = -1;  ///< rows to repaint at the end of the update
    int changed_last_ = -1;
};

/// The list's geometry as the view lays it out: cells of one size, filled
/// row by row.
struct TListGeometry {
    int per_row = 1;      ///< items in one row
    double cell_w = 0;    ///< the cell width (item width and margins)
    double cell_h = 0;    ///< the row pitch
    double view_y = 0;    ///< the viewport's top in content coordinates
    double view_h = 0;    ///< the viewport's height
    int count = 0;
};

/// The cell of item i in content coordinates.
QRectF cell_rect(const TListGeometry& g, int i);
/// The first and last item of the rows that show (last < first when none).
std::pair<int, int> visible_items(const TListGeometry& g);
/// Rows needed for every item.
int row_count(const TListGeometry& g);

} // namespace frontend
