#pragma once
// A stand-in action dialog for the tab tests: its one field holds the whole
// action line, so any identifier can be given any command. It is laid out
// like the real dialogs: flat controls, an "Apply action" box, a styled
// track bar and a flow of label pairs.
#include "frontend/actions/uactions.h"
#include "frontend/main/declare_new.h"
#include "platform/ui/flow_layout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <string>

namespace tvtest {

class TestAction : public frontend::TActForm {
public:
    TestAction(const std::string& id, const QString& caption) : TActForm(id)
    {
        setWindowTitle(caption);
        cbApply = new QCheckBox(QStringLiteral("Apply action"), this);
        cbApply->setObjectName(QStringLiteral("cbApply"));
        Edit1 = new QLineEdit(this);
        Edit1->setObjectName(QStringLiteral("Edit1"));
        TrackBar1 = new QSlider(Qt::Horizontal, this);
        TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
        TrackBar1->setProperty("StyleLookup", QStringLiteral("TrackBar1Style1"));
        Flow = new QWidget(this);
        Flow->setObjectName(QStringLiteral("FlowLayout1"));
        auto* flow = new ui::FlowLayout(Flow);
        Label1 = new QLabel(QStringLiteral("Width:"), Flow);
        Label1->setObjectName(QStringLiteral("Label1"));
        flow->addWidget(Label1);
        QObject::connect(Edit1, &QLineEdit::textChanged, this, [this] {
            was_changed = true;
            params_changed();
        });
        QObject::connect(TrackBar1, &QSlider::valueChanged, this, [this] {
            was_changed = true;
            params_changed();
        });
    }
    std::string GetCommand() override { return Edit1->text().toStdString(); }
    bool LoadCommand(const std::string& com) override
    {
        frontend::Script_com c;
        frontend::command_params(com, c);
        if (c.count == -1)
            return false;
        Edit1->setText(QString::fromStdString(com));
        TrackBar1->setValue(c.count);
        return true;
    }
    void Init() override { ++inits; }

    QCheckBox* cbApply;
    QLineEdit* Edit1;
    QSlider* TrackBar1;
    QWidget* Flow;
    QLabel* Label1;
    int inits = 0;
};

/// Registers the stand-in for the dialog classes the tests use; the caption
/// is the class name without "Tf".
inline void register_test_actions()
{
    for (const char* cls : {"TfRotate", "TfCrop", "TfMirror", "TfStylize", "TfBlur", "TfNoise", "TfSeparate",
                            "TfResize", "TfColorDepth", "TfInvert"}) {
        const QString caption = QString::fromLatin1(cls + 2);
        frontend::register_action_dialog(cls, [caption](const std::string& id) {
            return std::make_unique<TestAction>(id, caption);
        });
    }
}

} // namespace tvtest
