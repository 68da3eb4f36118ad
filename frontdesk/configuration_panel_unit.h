#pragma once

// The Configuration tab of frontdesk: date and time formats, the templates window, the
// inbox interval, the version, the address lists and the scanned documents' settings.

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quillchart {

class TCFG;

// The date formats of the list, in its order; each has its index in the configuration's
// table of date formats.
QStringList configuration_date_formats();
int configuration_date_format_index(int position);
int configuration_date_format_position(int index);
QStringList configuration_time_formats();

class TConfiguration_panel : public QWidget {
    Q_OBJECT
public:
    TConfiguration_panel(TCFG& cfg, QWidget* parent = nullptr);

    QComboBox* ComboBox_date_format = nullptr;
    QComboBox* ComboBox_time_format = nullptr;
    QPushButton* Button_day_sheets_templates = nullptr;
    QSpinBox* SpinEdit_check_inbox = nullptr;
    QLabel* Label_version = nullptr;
    QPushButton* Button_pharmacies = nullptr;
    QPushButton* Button_insurance_companies = nullptr;
    QLineEdit* Edit_scanned_doc_path = nullptr;
    QPushButton* Button_browse_path = nullptr;
    QLineEdit* Edit_scanned_doc_application = nullptr;
    QPushButton* Button_browse_application = nullptr;

signals:
    // A format was chosen and became the program's; pickers follow it.
    void formats_changed();
    void inbox_period_changed(int seconds);

private:
    TCFG& cfg_;
};

} // namespace quillchart
