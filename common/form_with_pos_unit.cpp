/*
 * Keeps a main window's geometry between runs. The constructor names the window and reads its
 * geometry back, and the destructor writes it again. Both go through restore_window_position and
 * store_window_position over the same INI file.
 */
#include "common/form_with_pos_unit.h"

#include "common/ini_file_unit.h"
#include "common/program_paths_unit.h"

#include <QCoreApplication>

namespace quillchart {

void restore_window_position(QWidget& window, const QString& ini_file_name) {
    const ini_file ini(ini_file_name);
    const QString section = window.objectName();
    // A missing width reads as the default 0, so it counts as nothing stored. The later defaults
    // of 300 and 30 apply only to a section that has a width but lacks other keys.
    if (ini.read_integer(section, QStringLiteral("width"), 0) != 0) {
        window.resize(ini.read_integer(section, QStringLiteral("width"), 300),
                      ini.read_integer(section, QStringLiteral("height"), 300));
        window.move(ini.read_integer(section, QStringLiteral("left"), 30),
                    ini.read_integer(section, QStringLiteral("top"), 30));
        return;
    }
    // Sensible normal bounds for when the user leaves the maximised state.
    window.resize(600, 400);
    window.move(1, 1);
    // Or-ing keeps any other state bits the window already has.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

bool store_window_position(const QWidget& window, const QString& ini_file_name, QString& error) {
    ini_file ini(ini_file_name);
    const QString section = window.objectName();
    ini.write_integer(section, QStringLiteral("height"), window.height());
    ini.write_integer(section, QStringLiteral("width"), window.width());
    ini.write_integer(section, QStringLiteral("left"), window.x());
    ini.write_integer(section, QStringLiteral("top"), window.y());
    // Nothing reaches the disk until save, and its failure text comes back through error.
    return ini.save(error);
}

TForm_with_pos::TForm_with_pos(const QString& form_name, QWidget* parent,
                               const QString& ini_file_name)
    : QMainWindow(parent),
      ini_file_name_(ini_file_name.isEmpty()
                         ? program_ini_path(QCoreApplication::applicationFilePath())
                         : ini_file_name) {
    // Set before restoring, because the object name chooses the INI section.
    setObjectName(form_name);
    restore_window_position(*this, ini_file_name_);
}

// Runs while the window still has its geometry, and writes it back to the same file it was read
// from.
TForm_with_pos::~TForm_with_pos() {
    // A failed write only loses the place, and no window is left to say so.
    QString error;
    if (!store_window_position(*this, ini_file_name_, error))
        qWarning("Window position of %s not saved: %s", qUtf8Printable(objectName()),
                 qUtf8Printable(error));
}

} // namespace quillchart
