#pragma once

#include "common/gateway_unit.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// The "Forms" window of the designer: every design in the database by name, inactive ones
// painted, with renaming, (de)activating, switching between form and hand-out, deleting and
// opening one.

namespace quillchart::formstudio {

// The status after "Activate/De-activate" (1 <-> 2, 101 <-> 102) and after "Hand Out"
// (1 <-> 101, 2 <-> 102); 0 for any other status.
int activation_toggled(int status);
int hand_out_toggled(int status);

inline constexpr int max_form_name_length = 100;

class TForm_forms : public QDialog {
    Q_OBJECT
public:
    explicit TForm_forms(gateway_connection& database, QWidget* parent = nullptr);

    // Reloads the list, keeping the chosen design where it still exists.
    bool refresh(QString& reason);

    // The chosen design: 0 when none.
    int chosen_form_id() const;
    QString chosen_form_name() const;
    int chosen_form_status() const;
    bool choose(int form_id);

    // The buttons' work on the chosen design; failures are shown.
    bool set_name(const QString& new_name);
    bool toggle_active();
    bool toggle_hand_out();
    bool delete_form(); // asks first

    // Set by "Open": the design to open, 0 otherwise.
    int form_to_open() const { return form_to_open_; }

    QTableWidget* Grid_forms = nullptr;
    QLabel* Label_inactive = nullptr;
    QPushButton* Button_set_name = nullptr;
    QPushButton* Button_activate = nullptr;
    QPushButton* Button_hand_out = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_open = nullptr;
    QPushButton* Button_close = nullptr;

private:
    bool set_status(int new_status);
    void report(const QString& reason);

    gateway_connection& database_;
    int form_to_open_ = 0;
};

} // namespace quillchart::formstudio
