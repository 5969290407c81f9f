/*
 * Serves the log table from two sources: names and hints copied from the list at reset, and
 * status, progress and time read from the reader whenever the view asks. Nothing is copied when a
 * row moves on; row_changed and set_texts only announce that cells are out of date, and data
 * builds the new text. The two sources are matched by position, so list line r belongs to
 * p_files()[r].
 */
#include "logwindow/log_rows.h"

#include "platform/paths.h"
#include "platform/ui/ui.h"

#include <QSize>

namespace tv {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

void TLogRows::reset(const std::vector<std::string>& lines, const TRunLogReader* reader)
{
    beginResetModel();
    names_.clear();
    hints_.clear();
    for (const std::string& line : lines) {
        names_.push_back(q(plat::extract_file_name(line)));
        hints_.push_back(q(line));
    }
    reader_ = reader;
    endResetModel();
}

void TLogRows::set_texts(const TLogTexts& texts)
{
    texts_ = texts;
    // Without rows the last index would be row -1, so nothing is announced. Column 0 is left out
    // because names hold no translated words.
    if (!names_.empty())
        emit dataChanged(index(0, 1), index(rowCount() - 1, kColumns - 1));
}

void TLogRows::set_header(int column, const QString& text)
{
    // An unchanged text returns early too, which spares the view a needless signal.
    if (column < 0 || column >= kColumns || header_[static_cast<size_t>(column)] == text)
        return;
    header_[static_cast<size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TLogRows::row_changed(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 1), index(row, kColumns - 1));
}

int TLogRows::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows, so a valid parent, being a cell, has
    // none.
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

int TLogRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TLogRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto r = static_cast<size_t>(index.row());
    // Null without a reader or when it has fewer rows than the list; such a row shows the waiting
    // word and blank progress and time.
    const TProcessFile* row =
        reader_ && r < reader_->p_files().size() ? &reader_->p_files()[r] : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return names_[r];
        case 1: return row ? q(status_text(*row, texts_)) : q(texts_.waiting);
        case 2: return row ? q(progress_text(*row)) : QString();
        case 3: return row ? q(time_text(*row, texts_)) : QString();
        }
        return {};
    case Qt::ToolTipRole:
        // The status of a failed row tells why; the name its whole path.
        if (index.column() == 1 && row && !row->reason.empty())
            return q(row->reason);
        return hints_[r];
    case Qt::ForegroundRole:
        // Only a row that failed as a whole turns red; a partly done one keeps the normal colour,
        // though its status hint may still give a reason.
        if (index.column() == 1 && row && row->status == TRowStatus::Fail)
            return ui::argb(0xFFFF0000);
        return {};
    case Qt::SizeHintRole:
        return QSize(0, kRowPitch);
    }
    return {};
}

QVariant TLogRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return header_[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

} // namespace tv
