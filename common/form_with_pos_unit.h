#pragma once

#include <QMainWindow>

namespace quillchart {

// Size and place of a window, kept in the program's INI file in a section named after the
// window's form name (its objectName), keys "height", "width", "left" and "top".
// With no stored width (first run, or 0) the window opens maximised.
void restore_window_position(QWidget& window, const QString& ini_file_name);
// False with the error when the INI file could not be written.
bool store_window_position(const QWidget& window, const QString& ini_file_name, QString& error);

// Base of the programs' main windows: reopens where the user left it on this workstation.
// Qt sets a derived window's objectName only after the base is built, so the form name is
// given here, and the place is restored before the derived constructor runs (which should
// therefore not size or place the window itself).
class TForm_with_pos : public QMainWindow {
    Q_OBJECT

public:
    // An empty ini_file_name means the running program's own INI file.
    explicit TForm_with_pos(const QString& form_name, QWidget* parent = nullptr,
                            const QString& ini_file_name = {});
    ~TForm_with_pos() override;

    const QString& position_ini_file_name() const { return ini_file_name_; }

private:
    QString ini_file_name_;
};

} // namespace quillchart
