#pragma once
/// The Stylize dialog (`TfStylize`): a gallery of 54 looks, each a tile with
/// its caption and a thumbnail of the current page in that look. One tile is
/// selected; most looks also take an intensity. It writes a colour style
/// Stylize2(index;intensity), a fixed style Stylize(n) or an effect such as
/// Spray(intensity).
#include "frontend/actions/uaction_fields.h"

#include <QImage>

#include <array>

class QCheckBox;
class QLabel;
class QScrollArea;
class QSlider;

namespace frontend {

class TfStylize : public TActForm {
public:
    static constexpr int kStyles = 54;

    explicit TfStylize(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }
    /// The gallery follows the height of its tab.
    void Init() override;

    /// The tile caption of a style index (0 "None" .. 53 "Ripple Triangle").
    static const char* caption(int index);
    /// Whether the look of the index takes the intensity.
    static bool has_intensity(int index);

    /// Removes the selection mark from every tile.
    void DeselectAll();
    /// Each tile shows the thumbnail its entry of `bmps` refers to.
    void Update_bitmaps();
    /// A click on a tile selects its style.
    void Panel1Click(TPanel* panel);
    void TrackBar1Change();
    /// The wheel over the gallery scrolls it by half the wheel's delta.
    void VertScrollBox1MouseWheel(int delta);
    /// Whether tile k (1 to 54) carries the selection mark.
    bool is_marked(int tile) const;

    /// The selected style, 0 ("None") to 53.
    int sel_ind = 0;
    /// Entry i: the thumbnail of style i that the main window made.
    std::array<const QImage*, kStyles> bmps{};

    QLabel *lbIntensity, *Label41, *lbNewDim, *Label1, *Label2;
    QSlider* TrackBar1;
    QScrollArea* VertScrollBox1;
    QWidget* FlowLayoutStylize;
    /// Panel1 .. Panel54.
    std::array<TPanel*, kStyles> Panel{};
    QCheckBox* cbApply;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void mark(int tile);
    /// The gallery as high as the tab allows, the intensity row below it.
    void place();
    void show_intensity();
    void set_thumbnail(int tile, const QImage& img);
};

} // namespace frontend
