#include "doctor/Form_progress_notes_unit.h"

#include "common/messages_unit.h"
#include "doctor/vitals_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_platform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>

namespace quillchart {

namespace {

// Width of the written page: the old letter-size page less its margins.
int page_width_pixels(const QWidget* widget) {
    return qRound(7.0729 * widget->logicalDpiX());
}

std::span<const std::uint8_t> as_bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

QPushButton* button(const QString& caption, const QString& name, QWidget* parent) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(name);
    return made;
}

// Kinds of the four quick fields, in their order on the window, with their length limits.
struct vital_field_kind {
    const QString* kind;
    const char* caption;
    int max_length;
};
const vital_field_kind vital_field_kinds[] = {
    {&vital_table_weight, "Weight", 10},
    {&vital_table_bp, "BP", 16},
    {&vital_table_other_1, "Other", 30},
    {&vital_table_other_2, "Other", 30},
};

} // namespace

ink::DrawingAttributes pen_tool_attributes(pen_tool tool, int width_choice, double pen_size,
                                           const ink::Color& colour) {
    ink::DrawingAttributes attributes;
    attributes.color = colour;
    attributes.width = pen_size * std::clamp(width_choice, 1, 3);
    if (tool == pen_tool::marker) {
        attributes.tip = ink::PenTip::rectangle;
        attributes.transparency = 200;
        attributes.raster_operation = ink::RasterOperation::mask_pen;
        attributes.height = 8 * attributes.width;
    } else {
        attributes.tip = ink::PenTip::ball;
        attributes.transparency = 0;
        attributes.raster_operation = ink::RasterOperation::copy_pen;
        attributes.height = attributes.width;
    }
    return attributes;
}

double eraser_width_of(int width_choice) {
    switch (width_choice) {
    case 1:
        return 400;
    case 3:
        return 1400;
    default:
        return 800;
    }
}

TForm_progress_notes::TForm_progress_notes(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form_progress_notes"));
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(splitter);

    // The history pager.
    auto* history_side = new QWidget(splitter);
    auto* history_box = new QVBoxLayout(history_side);
    auto* pager = new QHBoxLayout();
    const char* page_buttons[][2] = {{"|<", "Button_first"},
                                     {"<", "Button_previous"},
                                     {">", "Button_next"},
                                     {">|", "Button_last"}};
    std::array<QPushButton*, 4> paging{};
    for (int i = 0; i < 4; ++i) {
        paging[i] = button(QLatin1String(page_buttons[i][0]), QLatin1String(page_buttons[i][1]),
                           history_side);
        pager->addWidget(paging[i]);
    }
    Label_page_ = new QLabel(QStringLiteral("No information"), history_side);
    Label_page_->setObjectName(QStringLiteral("Label_page"));
    pager->addWidget(Label_page_);
    pager->addStretch();
    history_box->addLayout(pager);
    auto* scroll = new QScrollArea(history_side);
    scroll->setWidgetResizable(true);
    auto* history_panel = new QWidget(scroll);
    history_panel->setObjectName(QStringLiteral("Panel_history"));
    history_layout_ = new QVBoxLayout(history_panel);
    history_layout_->addStretch();
    scroll->setWidget(history_panel);
    history_box->addWidget(scroll);
    connect(paging[0], &QPushButton::clicked, this, [this] { change_page(cursor_.first_page()); });
    connect(paging[1], &QPushButton::clicked, this,
            [this] { change_page(cursor_.previous_page()); });
    connect(paging[2], &QPushButton::clicked, this, [this] { change_page(cursor_.next_page()); });
    connect(paging[3], &QPushButton::clicked, this, [this] { change_page(cursor_.last_page()); });

    // The visit note: tools, the lined ink page or the text field, vitals and saving.
    auto* note_side = new QWidget(splitter);
    auto* note_box = new QVBoxLayout(note_side);
    CheckBox_visit_note_ = new QCheckBox(QStringLiteral("Visit Note"), note_side);
    CheckBox_visit_note_->setObjectName(QStringLiteral("CheckBox_visit_note"));
    CheckBox_visit_note_->setChecked(true);
    note_box->addWidget(CheckBox_visit_note_);

    auto* tools = new QHBoxLayout();
    auto* tool_group = new QButtonGroup(this);
    const char* tool_names[][2] = {
        {"Text", "SpeedButton_text"},     {"Ink", "SpeedButton_ink"},
        {"Pen", "SpeedButton_pen"},       {"Marker", "SpeedButton_marker"},
        {"Eraser", "SpeedButton_eraser"}, {"Select", "SpeedButton_select"}};
    std::array<QToolButton*, 6> tool_buttons{};
    for (int i = 0; i < 6; ++i) {
        tool_buttons[i] = new QToolButton(note_side);
        tool_buttons[i]->setText(QLatin1String(tool_names[i][0]));
        tool_buttons[i]->setObjectName(QLatin1String(tool_names[i][1]));
        tool_buttons[i]->setCheckable(i >= 2);
        if (i >= 2)
            tool_group->addButton(tool_buttons[i], i - 2);
        tools->addWidget(tool_buttons[i]);
    }
    tool_buttons[2]->setChecked(true);
    for (int choice = 1; choice <= 3; ++choice) {
        auto* width = new QToolButton(note_side);
        width->setText(QString::number(choice));
        width->setObjectName(QStringLiteral("SpeedButton_width_%1").arg(choice));
        connect(width, &QToolButton::clicked, this, [this, choice] { set_width_choice(choice); });
        tools->addWidget(width);
    }
    auto* lines = new QCheckBox(QStringLiteral("Lines"), note_side);
    lines->setObjectName(QStringLiteral("CheckBox_lines"));
    tools->addWidget(lines);
    tools->addStretch();
    note_box->addLayout(tools);
    connect(tool_group, &QButtonGroup::idClicked, this, &TForm_progress_notes::select_tool);
    connect(lines, &QCheckBox::toggled, this, &TForm_progress_notes::set_lines);

    editor_ = new QStackedWidget(note_side);
    Ink_Input_Panel_page_ = new ink::TInk_Input_Panel(editor_);
    Ink_Input_Panel_page_->setObjectName(QStringLiteral("Ink_Input_Panel_page"));
    Ink_Input_Panel_page_->make_ink_field(false, 50);
    Ink_Input_Panel_page_->setMinimumSize(page_width_pixels(this), 400);
    Ink_Input_Panel_text_ = new ink::TInk_Input_Panel(editor_);
    Ink_Input_Panel_text_->setObjectName(QStringLiteral("Ink_Input_Panel_text"));
    Ink_Input_Panel_text_->make_recognition_field(2, 1000, QStringLiteral("DEFAULT"), false, true,
                                                  0);
    editor_->addWidget(Ink_Input_Panel_page_);
    editor_->addWidget(Ink_Input_Panel_text_);
    note_box->addWidget(editor_, 1);
    connect(tool_buttons[0], &QToolButton::clicked, this, [this] { editor_->setCurrentIndex(1); });
    connect(tool_buttons[1], &QToolButton::clicked, this, [this] { editor_->setCurrentIndex(0); });
    connect(CheckBox_visit_note_, &QCheckBox::toggled, editor_, &QWidget::setVisible);

    auto* vitals = new QHBoxLayout();
    for (std::size_t i = 0; i < vital_fields_.size(); ++i) {
        vitals->addWidget(new QLabel(QLatin1String(vital_field_kinds[i].caption), note_side));
        vital_fields_[i] = new ink::TInk_Input_Panel(note_side);
        vital_fields_[i]->setObjectName(QStringLiteral("Ink_Input_Panel_vital_%1").arg(i + 1));
        vital_fields_[i]->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false,
                                                 vital_field_kinds[i].max_length);
        vital_fields_[i]->setMinimumHeight(40);
        auto* column = new QVBoxLayout();
        column->addWidget(vital_fields_[i]);
        last_vital_dates_[i] = new QLabel(note_side);
        last_vital_dates_[i]->setObjectName(QStringLiteral("Label_vital_date_%1").arg(i + 1));
        column->addWidget(last_vital_dates_[i]);
        last_vital_panels_[i] = new ink::TInk_view_panel(note_side);
        last_vital_panels_[i]->setObjectName(QStringLiteral("Ink_view_panel_vital_%1").arg(i + 1));
        last_vital_panels_[i]->setMinimumHeight(40);
        column->addWidget(last_vital_panels_[i]);
        vitals->addLayout(column, 1);
    }
    note_box->addLayout(vitals);

    auto* actions = new QHBoxLayout();
    auto* save_exit =
        button(QStringLiteral("Save && Exit"), QStringLiteral("Button_save_exit"), note_side);
    auto* clear = button(QStringLiteral("Clear"), QStringLiteral("Button_clear"), note_side);
    auto* save_note_button =
        button(QStringLiteral("Save Note"), QStringLiteral("Button_save_note"), note_side);
    actions->addStretch();
    actions->addWidget(clear);
    actions->addWidget(save_note_button);
    actions->addWidget(save_exit);
    note_box->addLayout(actions);
    connect(save_exit, &QPushButton::clicked, this, [this] {
        if (save_and_exit())
            close();
    });
    connect(clear, &QPushButton::clicked, this, &TForm_progress_notes::clear_editor);
    connect(save_note_button, &QPushButton::clicked, this, &TForm_progress_notes::save_note);
    apply_tool();
}

TForm_progress_notes::~TForm_progress_notes() = default;

void TForm_progress_notes::set_parameters(gateway_connection& database, int patient_id,
                                          const QString& patient_name,
                                          const TDoctor_appointment& appointment,
                                          const QString& user_in,
                                          const progress_notes_settings& settings) {
    database_ = &database;
    patient_id_ = patient_id;
    appointment_ = appointment;
    user_in_ = user_in;
    settings_ = settings;
    cursor_.patient_id = patient_id;
    cursor_.read_as_ink = settings.application_ink_pure;
    setWindowTitle(QStringLiteral("Progress Notes - ") + patient_name);
    set_lines(settings.use_lines);
    apply_tool();
}

bool TForm_progress_notes::load(QString& reason) {
    if (!database_) {
        reason = unable_to(QStringLiteral("load notes")) + QStringLiteral("no connection");
        return false;
    }
    cursor_.current_page = 1;
    load_last_vitals();
    return load_history(reason);
}

void TForm_progress_notes::load_last_vitals() {
    for (std::size_t i = 0; i < last_vital_panels_.size(); ++i) {
        ink::TInk_view_panel* panel = last_vital_panels_[i];
        panel->clear_view();
        last_vital_dates_[i]->clear();
        TVitals vital(*vital_field_kinds[i].kind, settings_.save_as_isf);
        vital.patient_id = patient_id_;
        QString reason;
        QString message;
        if (!vital.read_last(reason, *database_)) {
            qWarning("%s", qPrintable(reason));
            panel->show_text(
                is_permission_refusal(reason) ? QStringLiteral("Access denied.") : reason, message);
            continue;
        }
        if (vital.a_date_time.isValid())
            last_vital_dates_[i]->setText(vital.a_date_time.date().toString(Qt::ISODate));
        if (!vital.str_value.isEmpty()) {
            panel->show_text(vital.str_value, message);
            if (QPlainTextEdit* text = panel->text_child()) {
                // Short values stand out; long ones keep the regular weight to fit.
                QFont font = text->font();
                font.setBold(vital.str_value.size() < 21);
                text->setFont(font);
            }
        } else if (vital.image_is_ink) {
            panel->show_ink(as_bytes(vital.image_value), message);
        } else {
            QImage picture;
            if (vital.to_picture(reason, picture))
                panel->show_picture(picture, true, message);
        }
    }
}

bool TForm_progress_notes::load_history(QString& reason) {
    while (history_layout_->count() > 1) {
        QLayoutItem* item = history_layout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    std::vector<TProgressNotes> notes;
    QStringList failures;
    if (!cursor_.count_notes(*database_, reason) ||
        !cursor_.load_page(*database_, notes, failures, reason)) {
        if (is_permission_refusal(reason)) {
            auto* denied = new QLabel(QStringLiteral("Access to progress notes denied."));
            history_layout_->insertWidget(0, denied);
        }
        Label_page_->setText(cursor_.page_label());
        return false;
    }
    QWidget* panel = history_layout_->parentWidget();
    int position = 0;
    for (const TProgressNotes& note : notes) {
        ++cursor_.panel_count;
        auto* title = new QLabel(
            note.a_date_time.date().toString(Qt::ISODate) + QLatin1Char(' ') + note.user_in +
                (note.has_transcription ? QStringLiteral("  Transcription") : QString()),
            panel);
        title->setObjectName(QStringLiteral("Label_note_%1").arg(cursor_.panel_count));
        title->setAutoFillBackground(true);
        title->setStyleSheet(QStringLiteral("background-color: #C0DCC0;"));
        history_layout_->insertWidget(position++, title);
        auto* duplicate_link = new QPushButton(QStringLiteral("Duplicate"), panel);
        duplicate_link->setObjectName(QStringLiteral("Button_duplicate_%1").arg(note.pn_id));
        duplicate_link->setFlat(true);
        duplicate_link->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        const int pn_id = note.pn_id;
        connect(duplicate_link, &QPushButton::clicked, this, [this, pn_id] { duplicate(pn_id); });
        history_layout_->insertWidget(position++, duplicate_link, 0, Qt::AlignLeft);
        if (!note.image_note.isEmpty()) {
            auto* handwriting = new ink::TInk_Input_Panel(panel);
            handwriting->setObjectName(QStringLiteral("Ink_note_%1").arg(cursor_.panel_count));
            handwriting->make_ink_field(false, 50);
            QString message;
            try {
                const ink::StoredHandwriting stored =
                    ink::read_stored_handwriting(as_bytes(note.image_note), cursor_.read_as_ink);
                const int width = page_width_pixels(this);
                if (stored.kind == ink::StoredHandwriting::Kind::picture) {
                    handwriting->show_picture(stored.picture, stored.picture.height() + 5, width,
                                              message);
                } else {
                    handwriting->load_ink(as_bytes(note.image_note), message);
                    const ink::Extent extent =
                        ink::ink_extent(stored.ink, ink::ExtentMode::absolute);
                    handwriting->setFixedSize(
                        width,
                        qRound(ink::himetric_to_inches(double(extent.y)) * logicalDpiY()) + 10);
                }
                if (note.lines_top > 0 && note.lines_space > 0)
                    handwriting->draw_lines(false, note.lines_top, note.lines_space);
            } catch (const std::exception& error) {
                failures << unable_to(QStringLiteral("set panel information")) +
                                exception_text(error);
            }
            handwriting->setEnabled(false);
            history_layout_->insertWidget(position++, handwriting);
        }
        if (!note.text_note.isEmpty()) {
            auto* text = new QPlainTextEdit(note.text_note.join(QLatin1Char('\n')), panel);
            text->setReadOnly(true);
            text->setFrameShape(QFrame::NoFrame);
            text->setMaximumHeight(
                text->fontMetrics().lineSpacing() * (int(note.text_note.size()) + 1) + 8);
            history_layout_->insertWidget(position++, text);
        }
    }
    page_notes_ = std::move(notes);
    Label_page_->setText(cursor_.page_label());
    if (!failures.isEmpty())
        reason = failures.join(QStringLiteral("\r\n"));
    return true;
}

void TForm_progress_notes::change_page(bool moved) {
    if (!moved || !database_)
        return;
    QString reason;
    if (!load_history(reason) && !reason.isEmpty())
        show_warning(reason);
}

void TForm_progress_notes::select_tool(int tool) {
    tool_ = std::clamp(tool, 0, 3);
    apply_tool();
}

void TForm_progress_notes::set_width_choice(int choice) {
    width_choice_[std::size_t(std::min(tool_, 2))] = std::clamp(choice, 1, 3);
    apply_tool();
}

void TForm_progress_notes::set_lines(bool on) {
    settings_.use_lines = on;
    if (on)
        Ink_Input_Panel_page_->draw_lines(true, settings_.lines_top, settings_.lines_space);
    else
        Ink_Input_Panel_page_->clear_background();
}

void TForm_progress_notes::apply_tool() {
    ink::InkPicture* page = Ink_Input_Panel_page_->ink_control();
    if (!page)
        return;
    switch (tool_) {
    case 0:
    case 1:
        page->set_default_drawing_attributes(pen_tool_attributes(
            tool_ == 0 ? pen_tool::pen : pen_tool::marker, width_choice_[std::size_t(tool_)],
            settings_.pen_size, tool_ == 0 ? pen_colour_ : marker_colour_));
        page->set_editing_mode(ink::EditingMode::ink);
        break;
    case 2:
        page->set_eraser_mode(ink::EraserMode::by_point);
        page->set_eraser_width(eraser_width_of(width_choice_[2]));
        page->set_editing_mode(ink::EditingMode::erase);
        break;
    default:
        page->set_editing_mode(ink::EditingMode::select);
    }
}

bool TForm_progress_notes::editor_or_vitals_have_content() {
    if (Ink_Input_Panel_page_->has_content() || Ink_Input_Panel_text_->has_content())
        return true;
    return std::any_of(vital_fields_.begin(), vital_fields_.end(),
                       [](ink::TInk_Input_Panel* field) { return field->has_content(); });
}

bool TForm_progress_notes::save_and_exit() {
    if (!database_)
        return false;
    Ink_Input_Panel_text_->wait_for_recognition();
    visit_save_request request;
    request.patient_id = patient_id_;
    request.user_in = user_in_;
    request.save_as_isf = settings_.save_as_isf;
    for (std::size_t i = 0; i < vital_fields_.size(); ++i) {
        ink::TInk_Input_Panel* field = vital_fields_[i];
        vital_field_entry entry;
        entry.kind = *vital_field_kinds[i].kind;
        if (field->has_content()) {
            if (field->kind() == ink::InputKind::ink) {
                entry.holds = vital_field_entry::content::ink;
                entry.ink = field->get_ink();
            } else if (field->kind() == ink::InputKind::recognition ||
                       field->kind() == ink::InputKind::keyboard) {
                entry.holds = vital_field_entry::content::text;
                entry.text = field->get_text().trimmed();
            } else {
                entry.holds = vital_field_entry::content::invalid;
            }
        }
        request.vitals.push_back(entry);
    }
    note_from_editor(request.note, request.note_ink);
    QString reason;
    if (!save_visit(*database_, request, reason)) {
        if (is_permission_refusal(reason))
            show_warning(QStringLiteral("You do not have permission for this option. (to save a "
                                        "note)"));
        else
            show_warning(reason);
        return false;
    }
    saved_something_ = true;
    clear_editor();
    for (ink::TInk_Input_Panel* field : vital_fields_)
        field->clear_content(false);
    close_appointment_once();
    closing_after_save_ = true;
    return true;
}

void TForm_progress_notes::note_from_editor(TProgressNotes& note, ink::Ink& ink) {
    note.save_as_isf = settings_.save_as_isf;
    note.patient_id = patient_id_;
    const QString text = Ink_Input_Panel_text_->get_text();
    if (!text.trimmed().isEmpty())
        note.text_note = text.split(QLatin1Char('\n'));
    ink = Ink_Input_Panel_page_->get_ink();
    if (settings_.use_lines) {
        note.lines_top = settings_.lines_top;
        note.lines_space = settings_.lines_space;
    }
}

void TForm_progress_notes::clear_editor() {
    Ink_Input_Panel_page_->clear_content(false);
    Ink_Input_Panel_text_->clear_content(false);
}

bool TForm_progress_notes::save_note() {
    if (!database_)
        return false;
    Ink_Input_Panel_text_->wait_for_recognition();
    TProgressNotes note(settings_.save_as_isf);
    ink::Ink page_ink;
    note_from_editor(note, page_ink);
    if (note.text_note.isEmpty() && page_ink.strokes.empty()) {
        show_information(QStringLiteral("Please enter the Note informaion."));
        return false;
    }
    if (messages().ask(QStringLiteral("Are you sure you want to save the Note."),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!note.save(*database_, page_ink, false, {}, reason)) {
        qWarning("%s", qPrintable(reason));
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("You do not have permission for this option. (to save "
                                          "a note)")
                         : reason);
        return false;
    }
    saved_something_ = true;
    clear_editor();
    cursor_.current_page = 1;
    if (!load_history(reason) && !reason.isEmpty())
        show_warning(reason);
    return true;
}

void TForm_progress_notes::duplicate(int pn_id) {
    const auto found =
        std::find_if(page_notes_.cbegin(), page_notes_.cend(),
                     [pn_id](const TProgressNotes& note) { return note.pn_id == pn_id; });
    if (found == page_notes_.cend())
        return;
    if ((Ink_Input_Panel_page_->has_content() || Ink_Input_Panel_text_->has_content()) &&
        messages().ask(QStringLiteral("You will replace the current information in the Visit "
                                      "Note.Do you want to contnue?"),
                       Question::yes_no) != Answer::yes)
        return;
    Ink_Input_Panel_text_->set_text(found->text_note.join(QLatin1Char('\n')));
    Ink_Input_Panel_page_->clear_content(false);
    // A copy of the strokes; a note kept only as a picture has none to copy.
    if (!found->image_note.isEmpty() && !ink::is_jpeg(as_bytes(found->image_note))) {
        try {
            Ink_Input_Panel_page_->ink_control()->set_ink(
                ink::stream_to_ink(as_bytes(found->image_note)));
        } catch (const std::exception& error) {
            show_warning(exception_text(error));
        }
    }
    apply_tool();
    if (settings_.use_lines)
        Ink_Input_Panel_page_->draw_lines(true, settings_.lines_top, settings_.lines_space);
    CheckBox_visit_note_->setChecked(true);
}

void TForm_progress_notes::close_appointment_once() {
    if (appointment_closed_ || !database_)
        return;
    QString reason;
    if (close_appointment(*database_, appointment_, reason)) {
        appointment_closed_ = true;
    } else if (is_permission_refusal(reason)) {
        show_warning(QStringLiteral("You do not have permission for this option. (set appointment "
                                    "as close)"));
    } else {
        qWarning(
            "%s",
            qPrintable(QStringLiteral("Error setting appointment as closed.\r\nError: ") + reason));
    }
}

void TForm_progress_notes::closeEvent(QCloseEvent* event) {
    if (!closing_after_save_ && editor_or_vitals_have_content()) {
        const Answer answer = messages().ask(
            QStringLiteral("There is some unsaved information in this file;\r\nDo you want to "
                           "save before closing?"),
            Question::yes_no_cancel);
        if (answer == Answer::cancel || (answer == Answer::yes && !save_and_exit())) {
            event->ignore();
            return;
        }
    }
    if (saved_something_)
        close_appointment_once();
    event->accept();
}

} // namespace quillchart
