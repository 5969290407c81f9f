#pragma once
/// The common ground of the colour and tone dialogs: rows of a slider with
/// its caption and value label, the "Reset" button, the "Apply action" box,
/// and the line they write from whole-number sliders.
#include "frontend/actions/uactions.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <initializer_list>
#include <string>
#include <vector>

namespace frontend {

struct Script_com;

/// The caption label of a slider row (the label whose buddy it is).
QLabel* slider_caption(QSlider* slider);
/// Small labels with the slider's end values under its two ends.
void add_slider_ends(QSlider* slider, const QString& low, const QString& high);

class TfToneForm : public TActForm {
public:
    TfToneForm(std::string _name, const QString& caption);

    /// Every tone dialog hands its own line to the interpreter.
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QCheckBox* cbApply;

protected:
    /// A row: caption at the left, slider, its value label at the right,
    /// which shows the position or what `format` makes of it.
    QSlider* add_slider(const char* slider_name, const QString& caption, const char* label_name, int min, int max,
                        int def, QString (*format)(int) = nullptr);
    /// The "Reset" button below the rows, setting the sliders to their defaults.
    QPushButton* add_reset(const char* button_name);
    /// A named label at the given place of the form.
    QLabel* add_label(const char* label_name, const QString& text, int x, int y, int w = 360);
    /// A user change: the preview follows.
    void changed();
    /// Next free row of the form.
    int next_top = 16;

    struct Row {
        QSlider* slider;
        QLabel* value;
        int def;
    };
    std::vector<Row> rows;
};

/// A dialog that is a column of sliders writing `Name(v1;v2;...)`.
class TfSliderForm : public TfToneForm {
public:
    TfSliderForm(std::string _name, const QString& caption, std::string command);
    std::string GetCommand() override;
    /// The parameters, in order, into the sliders, ending at the first that
    /// is not a whole number.
    bool LoadCommand(const std::string& _com) override;

protected:
    /// Sliders from the line's parameters, in the given order (1-based).
    void load_sliders(const Script_com& c, std::initializer_list<int> params);
    std::string command;
};

} // namespace frontend
