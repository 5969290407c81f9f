#pragma once
/// The Auto Square dialog (`TfSquare`): squares the page on its smaller or
/// larger side, the larger one filling a coloured canvas at one of five places.
#include "frontend/actions/uaction_fields.h"

#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace frontend {

class TfSquare : public TActForm {
public:
    explicit TfSquare(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    /// Position code 1 top, 2 left, 3 centre, 4 right, 5 bottom; 0 until chosen.
    int anchor1 = 0;

    QLabel *lbSize, *lbColor, *lbAnchor;
    QRadioButton *RadioButton1, *RadioButton2;
    TColorField* color;
    /// rbsquare1 .. rbsquare5.
    std::array<QRadioButton*, 5> rbsquare{};
    QCheckBox* cbApply;

private:
    void enable_colour();
};

} // namespace frontend
