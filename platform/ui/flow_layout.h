#pragma once
/// A layout that places its items left to right and starts a new row when the
/// next one does not fit, as the windows' flowing rows of labels and buttons do.
#include <QLayout>
#include <memory>
#include <vector>

namespace ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int h_gap = 6, int v_gap = 4);
    ~FlowLayout() override;

    int horizontal_gap() const { return h_gap_; }
    int vertical_gap() const { return v_gap_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply) const;

    std::vector<std::unique_ptr<QLayoutItem>> items_;
    int h_gap_;
    int v_gap_;
};

} // namespace ui
