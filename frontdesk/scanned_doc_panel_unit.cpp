/*
 * Lists the JPEG scans in a configured folder, previews, rotates, deletes and prints them, and
 * imports the selected ones into the chosen patient's documents, optionally removing them
 * afterwards. The folder and the scanner command live in cfg_ and are saved to the configuration
 * on every edit. refresh re-reads the folder and previews the first file. Every scan is read
 * through read_folder_file, which opens the file relative to the folder without following links
 * and caps its size. The panel's first show runs open_page, which falls back to an import_doc
 * folder beside the program when the configured folder is missing.
 */
#include "frontdesk/scanned_doc_panel_unit.h"

#include "common/messages_unit.h"
#include "common/program_paths_unit.h"
#include "doctor/document_preview_unit.h"
#include "frontdesk/imported_files_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillchart {

namespace {
// Upper bound for any scan read from the folder: 50 × 1024 × 1024 = 52,428,800 bytes.
constexpr qint64 max_scan_bytes = 50LL * 1024 * 1024;
// Title given to every previewed picture document.
const QString title = QStringLiteral("Quillchart scanned Doc.");
} // namespace

// 270 degrees is a quarter turn to the left. The result swaps width and height, so a 1700×2200
// page becomes 2200×1700.
QImage quarter_turn(const QImage& picture, bool clockwise) {
    QTransform turn;
    turn.rotate(clockwise ? 90 : 270);
    return picture.transformed(turn);
}

// The folder is opened as a directory, and the file is then opened by name relative to it with
// O_NOFOLLOW, so a symbolic link in the file's place makes the open fail. O_NONBLOCK keeps a FIFO
// from stalling the open, and the fstat check below then refuses anything that is not a regular
// file.
bool read_folder_file(const QString& folder, const QString& file_name, qint64 max_bytes,
                      QByteArray& content, QString& reason) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int fd = ::openat(dir, QFile::encodeName(file_name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // errno is saved before close(dir) runs, since close may overwrite it.
    const int open_error = errno;
    ::close(dir);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(open_error));
        return false;
    }
    struct stat st {};
    // fstat examines the descriptor that was actually opened, not a path name looked up again.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        reason = QStringLiteral("not a regular file");
    else if (st.st_size > max_bytes) {
        ok = false;
        reason = QStringLiteral("the file has more than %1 bytes").arg(max_bytes);
    }
    if (ok) {
        QFile file;
        // DontCloseHandle leaves fd open when the QFile goes away. The single ::close below
        // releases it on every path.
        ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        // One byte more than the cap is requested so that a file that grew after fstat is still
        // caught. With the 52,428,800 cap, reading 52,428,801 bytes fails the check below.
        content = ok ? file.read(max_bytes + 1) : QByteArray();
        if (!ok || content.size() > max_bytes) {
            ok = false;
            reason = file.errorString();
        }
    }
    ::close(fd);
    return ok;
}

// Walks the numeric entries of /proc, which are process ids. A process matches when the file name
// of its exe link, or its comm name, equals program_file_name, ignoring case. The kernel cuts comm
// to 15 characters, so the name is cut the same way before comparing. When a process's exe link
// cannot be read, only its comm can match.
bool program_running(const QString& program_file_name) {
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        const QString comm_name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        if (QFileInfo(exe).fileName().compare(program_file_name, Qt::CaseInsensitive) == 0
            || comm_name.compare(program_file_name.left(15), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// chosen_patient is called at import time to get the patient id chosen on another tab. An empty
// function counts as no patient.
TScanned_doc_panel::TScanned_doc_panel(gateway_connection& connection, TCFG& cfg,
                                       const TUser& user, std::function<int()> chosen_patient,
                                       QWidget* parent)
    : QWidget(parent), connection_(connection), cfg_(cfg), user_(user),
      chosen_patient_(std::move(chosen_patient)) {
    setObjectName(QStringLiteral("Panel_scanned_doc"));
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    (new QHBoxLayout(this))->addWidget(splitter);
    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    // Each button gets an object name equal to its member name.
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, left);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    // The scan folder and the scanning program: each change is stored in the configuration at
    // once; a new folder re-reads the list.
    auto* places = new QGridLayout;
    places->addWidget(new QLabel(QStringLiteral("Folder:"), left), 0, 0);
    Edit_scanned_doc_folder = new QLineEdit(left);
    Edit_scanned_doc_folder->setObjectName(QStringLiteral("Edit_scanned_doc_folder"));
    places->addWidget(Edit_scanned_doc_folder, 0, 1);
    Button_browse_folder = button("Button_browse_folder", QStringLiteral("Browse ..."));
    places->addWidget(Button_browse_folder, 0, 2);
    places->addWidget(new QLabel(QStringLiteral("Scanner:"), left), 1, 0);
    Edit_scanned_doc_application = new QLineEdit(left);
    Edit_scanned_doc_application->setObjectName(QStringLiteral("Edit_scanned_doc_application"));
    places->addWidget(Edit_scanned_doc_application, 1, 1);
    Button_browse_application = button("Button_browse_application", QStringLiteral("Browse ..."));
    places->addWidget(Button_browse_application, 1, 2);
    places->setColumnStretch(1, 1);
    left_layout->addLayout(places);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Use Ctrl to select more than one"), left));
    top->addStretch();
    Button_refresh = button("Button_refresh", QStringLiteral("Refresh"));
    top->addWidget(Button_refresh);
    left_layout->addLayout(top);
    FileListBox_scanned_doc = new QListWidget(left);
    FileListBox_scanned_doc->setObjectName(QStringLiteral("FileListBox_scanned_doc"));
    FileListBox_scanned_doc->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left_layout->addWidget(FileListBox_scanned_doc, 1);
    auto* turns = new QHBoxLayout;
    Button_rotate_270 = button("Button_rotate_270", QStringLiteral("Turn Left"));
    Button_rotate_90 = button("Button_rotate_90", QStringLiteral("Turn Right"));
    Button_delete = button("Button_delete", QStringLiteral("Delete"));
    turns->addWidget(Button_rotate_270);
    turns->addWidget(Button_rotate_90);
    turns->addWidget(Button_delete);
    left_layout->addLayout(turns);
    ComboBox_import_scanned_doc_category = new QComboBox(left);
    ComboBox_import_scanned_doc_category->setObjectName(QStringLiteral("ComboBox_import_scanned_doc_category"));
    ComboBox_import_scanned_doc_category->addItems(intake_category_names());
    // With index -1 and the placeholder, no category is chosen at start. Importing is refused
    // until the user picks one.
    ComboBox_import_scanned_doc_category->setCurrentIndex(-1);
    ComboBox_import_scanned_doc_category->setPlaceholderText(QStringLiteral("Category"));
    left_layout->addWidget(ComboBox_import_scanned_doc_category);
    DateTimePicker_scanned_doc = new QDateEdit(QDate::currentDate(), left);
    DateTimePicker_scanned_doc->setObjectName(QStringLiteral("DateTimePicker_scanned_doc"));
    DateTimePicker_scanned_doc->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    DateTimePicker_scanned_doc->setCalendarPopup(true);
    left_layout->addWidget(DateTimePicker_scanned_doc);
    CheckBox_delete_after_import = new QCheckBox(QStringLiteral("Delete file after import"), left);
    CheckBox_delete_after_import->setObjectName(QStringLiteral("CheckBox_delete_after_import"));
    CheckBox_delete_after_import->setChecked(true);
    left_layout->addWidget(CheckBox_delete_after_import);
    auto* imports = new QHBoxLayout;
    Button_import = button("Button_import", QStringLiteral("Import"));
    Button_import_flag = button("Button_import_flag", QStringLiteral("Import && Flag"));
    imports->addWidget(Button_import);
    imports->addWidget(Button_import_flag);
    left_layout->addLayout(imports);
    Button_launch_scanner = button("Button_launch_scanner", QStringLiteral("Launch Scanner"));
    left_layout->addWidget(Button_launch_scanner);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    auto* zoom_row = new QHBoxLayout;
    zoom_row->addWidget(new QLabel(QStringLiteral("Zoom:"), right));
    // The zoom box starts at page width, the same zoom the preview is given below, so the two
    // agree before any change.
    ComboBox_zoom = zoom_box(preview_zoom::page_width, right);
    zoom_row->addWidget(ComboBox_zoom);
    zoom_row->addStretch();
    Button_print = new QPushButton(QStringLiteral("Print"), right);
    Button_print->setObjectName(QStringLiteral("Button_print"));
    zoom_row->addWidget(Button_print);
    right_layout->addLayout(zoom_row);
    Label_notice = new QLabel(right);
    Label_notice->setObjectName(QStringLiteral("Label_notice"));
    Label_notice->hide();
    right_layout->addWidget(Label_notice);
    PV_scanned_doc = new TDocument_preview(right);
    PV_scanned_doc->setObjectName(QStringLiteral("PV_scanned_doc"));
    PV_scanned_doc->set_zoom(preview_zoom::page_width);
    right_layout->addWidget(PV_scanned_doc, 1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);

    connect(Button_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    // Every keystroke in the folder edit saves the configuration and re-reads the list.
    // show_places blocks these signals while it fills the edits, so refresh does not trigger
    // itself again.
    connect(Edit_scanned_doc_folder, &QLineEdit::textChanged, this, [this](const QString& text) {
        cfg_.scanned_doc_path = text;
        store_configuration();
        refresh();
    });
    connect(Edit_scanned_doc_application, &QLineEdit::textChanged, this,
            [this](const QString& text) {
                cfg_.scanned_doc_application = text;
                store_configuration();
            });
    connect(Button_browse_folder, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Enter the Scanned Document Folder."), cfg_.scanned_doc_path);
        if (!chosen.isEmpty())
            Edit_scanned_doc_folder->setText(chosen);
    });
    connect(Button_browse_application, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Scanning Program"), QFileInfo(cfg_.scanned_doc_application).path(),
            QStringLiteral("Applications (*)"));
        if (!chosen.isEmpty())
            Edit_scanned_doc_application->setText(chosen);
    });
    connect(FileListBox_scanned_doc, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { preview_file(item->text()); });
    connect(Button_rotate_90, &QPushButton::clicked, this, [this] { turn(true); });
    connect(Button_rotate_270, &QPushButton::clicked, this, [this] { turn(false); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { delete_file(); });
    connect(Button_import, &QPushButton::clicked, this, [this] { import_files(false); });
    connect(Button_import_flag, &QPushButton::clicked, this, [this] { import_files(true); });
    connect(Button_launch_scanner, &QPushButton::clicked, this, [this] { launch_scanner(); });
    connect(Button_print, &QPushButton::clicked, this, [this] { print(); });
    choose_printer = printer_dialog(this);
    // An index of -1, which a cleared combo gives, is clamped to 0, the first zoom value.
    connect(ComboBox_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { PV_scanned_doc->set_zoom(preview_zoom(std::max(0, index))); });
}

// opened_ is set inside open_page, so the fallback check and the first listing run only on the
// first show, using the running program's path.
void TScanned_doc_panel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!opened_)
        open_page(QCoreApplication::applicationFilePath());
}

void TScanned_doc_panel::open_page(const QString& program_path) {
    opened_ = true;
    // A missing or non-directory folder is replaced by import_doc beside the program. The folder
    // is created, and the user is warned that the default is in use.
    if (!QFileInfo(cfg_.scanned_doc_path).isDir()) {
        cfg_.scanned_doc_path = local_file_path(program_path, QStringLiteral("import_doc"));
        QDir().mkpath(cfg_.scanned_doc_path);
        show_warning(QStringLiteral("The Import Documents folder location was not found.\r\n"
                                    "The default Import Documents folder location is set."));
    }
    refresh();
}

// A failed save warns only when its error text differs from the last one shown. Editing a path one
// character at a time therefore raises one warning per distinct error, not one per keystroke.
void TScanned_doc_panel::store_configuration() {
    QString error;
    if (cfg_.save(error) || error == last_store_error_)
        return;
    last_store_error_ = error;
    show_warning(QStringLiteral("Unable to save the configuration.\r\nReason: ") + error);
}

void TScanned_doc_panel::show_places() {
    // The blockers stop textChanged from saving and refreshing while cfg_ is copied back into the
    // edits.
    const QSignalBlocker folder_blocker(Edit_scanned_doc_folder);
    const QSignalBlocker program_blocker(Edit_scanned_doc_application);
    for (const auto& [edit, text] : {std::pair{Edit_scanned_doc_folder, cfg_.scanned_doc_path},
                                     std::pair{Edit_scanned_doc_application,
                                               cfg_.scanned_doc_application}})
        if (edit->text() != text) {
            edit->setText(text);
            edit->setCursorPosition(0); // the start of a long path, where it differs
            edit->setToolTip(text);
        }
}

void TScanned_doc_panel::refresh() {
    show_places();
    PV_scanned_doc->clear();
    FileListBox_scanned_doc->clear();
    const QDir dir(cfg_.scanned_doc_path);
    // Both listings match case-sensitively, one with lower-case patterns and one with upper-case
    // patterns, so a mixed-case name such as "Scan.Jpg" appears in neither. NoSymLinks drops
    // links, which read_folder_file would refuse anyway.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                  QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive,
                                                  QDir::Name | QDir::IgnoreCase);
    const QFileInfoList upper = dir.entryInfoList({QStringLiteral("*.JPG"), QStringLiteral("*.JPEG")},
                                                  QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive,
                                                  QDir::Name | QDir::IgnoreCase);
    // The two listings are merged without repeats and sorted ignoring case, so "b.JPG" and "a.jpg"
    // show as a.jpg, then b.JPG.
    QStringList names;
    for (const QFileInfoList* list : {&files, &upper})
        for (const QFileInfo& info : *list)
            if (!names.contains(info.fileName()))
                names << info.fileName();
    names.sort(Qt::CaseInsensitive);
    FileListBox_scanned_doc->addItems(names);
    // The first file is selected and previewed. An empty folder leaves the list and the preview
    // cleared.
    if (!names.isEmpty()) {
        FileListBox_scanned_doc->setCurrentRow(0);
        preview_file(names.first());
    }
}

// Any failure shows a warning and returns a null image, and every caller stops on null. The bytes
// are decoded as JPEG whatever the file's extension.
QImage TScanned_doc_panel::load_scan(const QString& file_name) {
    QByteArray bytes;
    QString reason;
    if (!read_folder_file(cfg_.scanned_doc_path, file_name, max_scan_bytes, bytes, reason)) {
        show_warning(QStringLiteral("Unable to load the image. Refresh the information or check "
                                    "the path to the folder."));
        return {};
    }
    const QImage picture = QImage::fromData(bytes, "JPEG");
    if (picture.isNull())
        show_warning(QStringLiteral("Unable to load the image.\r\nReason: not a JPEG picture"));
    return picture;
}

void TScanned_doc_panel::preview_file(const QString& file_name) {
    PV_scanned_doc->clear();
    const QImage picture = load_scan(file_name);
    if (picture.isNull())
        return;
    PV_scanned_doc->show_document(picture_document(picture, title));
}

// Names are collected in list order, not in the order they were clicked.
QStringList TScanned_doc_panel::selected_files() const {
    QStringList names;
    for (int row = 0; row < FileListBox_scanned_doc->count(); ++row)
        if (FileListBox_scanned_doc->item(row)->isSelected())
            names << FileListBox_scanned_doc->item(row)->text();
    return names;
}

void TScanned_doc_panel::turn(bool clockwise) {
    // Only the current item is turned, even when several are selected.
    const QListWidgetItem* item = FileListBox_scanned_doc->currentItem();
    if (!item)
        return;
    const QString file_name = item->text();
    const QImage picture = load_scan(file_name);
    if (picture.isNull())
        return;
    // Written beside the file and renamed over it, so a failed turn leaves it unchanged.
    show_notice(Label_notice, QStringLiteral("Rotating document ..."));
    QSaveFile out(QDir(cfg_.scanned_doc_path).filePath(file_name));
    // Quality 95 is used when re-encoding the turned page.
    QImageWriter writer(&out, "JPEG");
    writer.setQuality(95);
    // Evaluation stops at the first failure: the image is not written if the open fails, and
    // commit is not called if the write fails. An uncommitted QSaveFile discards its temporary
    // file when it is destroyed.
    const bool written = out.open(QIODevice::WriteOnly)
                         && writer.write(quarter_turn(picture, clockwise)) && out.commit();
    // The notice is cleared whether or not the write succeeded, before any warning appears.
    show_notice(Label_notice, QString());
    if (!written) {
        show_warning(QStringLiteral("Unable to load the image.\r\nReason: ") + out.errorString());
        return;
    }
    // The file is read back from disk, so the preview shows what was actually written.
    preview_file(file_name);
}

void TScanned_doc_panel::delete_file() {
    const QListWidgetItem* item = FileListBox_scanned_doc->currentItem();
    if (!item)
        return;
    // Nothing is removed unless the user answers yes. refresh then re-reads the folder, so the
    // list shows what remains.
    if (messages().ask(QStringLiteral("Are you sure you want to delete the scanned document: ")
                           + item->text() + QStringLiteral("?."),
                       Question::yes_no) != Answer::yes)
        return;
    QFile::remove(QDir(cfg_.scanned_doc_path).filePath(item->text()));
    refresh();
}

void TScanned_doc_panel::import_files(bool flag) {
    const bool delete_after = CheckBox_delete_after_import->isChecked();
    // The delete-after-import confirmation is asked before the selection, patient and category are
    // checked. A "no" cancels the whole import.
    if (delete_after
        && messages().ask(QStringLiteral("Are you sure you want to delete from the Scans Import Folder?"),
                          Question::yes_no) != Answer::yes)
        return;
    const QStringList files = selected_files();
    if (files.isEmpty()) {
        show_warning(QStringLiteral("Please select the document."));
        return;
    }
    // A missing callback or an id of zero or less means no patient is chosen.
    const int patient = chosen_patient_ ? chosen_patient_() : 0;
    if (patient <= 0) {
        show_warning(QStringLiteral("Please select a patient."));
        return;
    }
    // The code depends on both the chosen index and the flag. An empty result stops the import
    // with a category warning.
    const std::optional<int> category =
        intake_category_code(ComboBox_import_scanned_doc_category->currentIndex(), flag);
    if (!category) {
        show_warning(QStringLiteral("Please select a category."));
        return;
    }
    QString reason;
    bool failed = false;
    // The first file that fails ends the loop. Earlier files stay imported and, with delete_after,
    // removed. For example, with three files selected and the second failing, the first is
    // imported and deleted while the second and third remain in the folder.
    for (const QString& file_name : files) {
        QByteArray bytes;
        if (!read_folder_file(cfg_.scanned_doc_path, file_name, max_scan_bytes, bytes, reason)) {
            reason = QStringLiteral("Unable to load the image.\r\nReason: ") + reason;
            failed = true;
            break;
        }
        if (!import_scanned_file(connection_, patient, user_.initials(), *category,
                                 DateTimePicker_scanned_doc->date().startOfDay(), file_name,
                                 bytes, reason)) {
            failed = true;
            break;
        }
        if (delete_after)
            QFile::remove(QDir(cfg_.scanned_doc_path).filePath(file_name));
    }
    // refresh runs even after a failure, so the list matches the folder after any partial
    // deletion.
    refresh();
    if (failed)
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("You do not have permission for this option.")
                         : reason);
}

void TScanned_doc_panel::launch_scanner() {
    // The configured command is split into program and arguments as a shell would, but no
    // shell runs it; it starts in the scan folder, so relative output names land there.
    const QStringList command = QProcess::splitCommand(cfg_.scanned_doc_application);
    if (command.isEmpty())
        return;
    // Only the file name of the first word is checked. When a matching process is found, the user
    // is informed and nothing new is started.
    if (program_running(QFileInfo(command.first()).fileName())) {
        show_information(QStringLiteral("The application is already running."));
        return;
    }
    // startDetached runs the program apart from this process, with the remaining words as its
    // arguments.
    QProcess::startDetached(command.first(), command.mid(1), cfg_.scanned_doc_path);
}

void TScanned_doc_panel::print() {
    const preview_document* shown = PV_scanned_doc->document();
    // Printing needs a current list item and a document in the preview. One copy is printed on the
    // chosen printer, and the outcome is reported.
    if (!FileListBox_scanned_doc->currentItem() || !shown)
        return;
    report_print_outcome(print_document(*shown, 1, choose_printer, Label_notice));
}

} // namespace quillchart
