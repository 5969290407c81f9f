#pragma once
/// The base of every editing-action dialog (`TActForm`, unit `uActions`): a
/// hidden form whose controls move into an action tab of the main window. The
/// dialog keeps owning them, answers GetCommand with its action line and
/// LoadCommand with controls set from a stored one, and asks for a new live
/// preview on every user change. Also the list of dialogs behind the tabs,
/// the table of action identifiers, and the tolerant number parser.
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

class tAllOSMessageHandler;

/// Messages of the live preview, posted through the main window's handler:
/// a new small preview is wanted, a small run ended, a full-size run is
/// wanted, a full-size run ended.
constexpr int msg_edit_small = 1;
constexpr int msg_edit_small_done = 2;
constexpr int msg_edit_full = 3;
constexpr int msg_edit_full_done = 4;

/// A plain container tile of a dialog (the gallery tiles): hosting leaves it
/// inside its parent.
class TPanel : public QFrame {
public:
    using QFrame::QFrame;
};

class TActForm : public QWidget {
public:
    /// A hidden form for the action `_name` (lower case). Derived dialogs
    /// build their controls as children of the form, in their design order.
    explicit TActForm(std::string _name, QWidget* owner = nullptr);
    ~TActForm() override;

    QPointer<QWidget> form_parent; ///< the tab that received the controls
    bool Apply = true;
    quintptr WHandle = 0;
    bool deleted = false;
    std::string str1;
    int orig_width1 = 0, orig_height1 = 0;
    float k1 = 2.54f;
    std::string name;
    std::string orig_file_name, temp_file_name;
    bool was_changed = false;
    bool ready = false;
    bool loading = true;
    std::unique_ptr<tAllOSMessageHandler>* pMessageHandler = nullptr;

    virtual std::string GetCommand() { return {}; }
    virtual bool LoadCommand(const std::string& /*_com*/) { return false; }
    virtual bool ExecuteCommand(const std::string& /*_com*/) { return false; }
    virtual bool ApplyChange() { return false; }
    virtual void SetEnable() {}
    virtual bool ApplyToItself() { return false; }
    /// Once, after hosting and before any stored line is loaded.
    virtual void Init() {}

    /// A user change: asks the main window for a new small preview, unless
    /// the dialog is still loading or not hosted.
    void params_changed();
};

/// The dialogs behind the action tabs; a tab's Tag is its dialog's index.
/// Closed dialogs stay (deleted) until the list is cleared.
extern std::vector<std::unique_ptr<TActForm>> act_forms;

/// Moves the dialog's controls into the tab, gives its styled track bars
/// their thumb colours, hides its "Apply action" box and runs its Init.
void embed_action_form(int index, QWidget* tab);
/// Gives every control still on the dialog to its tab, so that freeing the
/// tab frees them.
void move_controls_to_host(int index);
/// Frees every dialog, their hosted controls going to their tabs first.
void free_act_forms();

/// Decimal text with "," or "." as separator, whatever the locale; 0 for
/// text that is no number.
float text_to_float(std::string_view text);

/// Makes a dialog for an action identifier (already in lower case).
using ActionDialogFactory = std::function<std::unique_ptr<TActForm>(const std::string& id)>;

/// The dialog class that serves an identifier (compared in lower case), or
/// an empty text when no dialog takes it.
std::string action_dialog_class(std::string_view id);
/// The dialog classes register their maker under their class name
/// ("TfCrop", ...); a class without one adds no tab yet.
void register_action_dialog(const std::string& class_name, ActionDialogFactory make);
/// A new dialog for the identifier, or null.
std::unique_ptr<TActForm> create_action_dialog(std::string_view id);
/// Registers every dialog family the program has.
void register_action_dialogs();
/// A new dialog of a registered class ("TfCrop"), made for its first
/// identifier; null for a class without a maker.
std::unique_ptr<TActForm> create_dialog_of_class(const std::string& class_name);
/// One identifier per dialog class (its first), in table order.
std::vector<std::string> action_dialog_ids();

} // namespace frontend
