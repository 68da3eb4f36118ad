/*
 * Builds and runs the progress-notes window for one patient visit: a fixed-width column that pages
 * through earlier notes above the visit-note editor (a lined ink page or a recognised-text field),
 * and a side column with links, four quick vital fields showing their last recorded values, and
 * the save buttons. The constructor only lays out widgets; set_parameters must then supply the
 * connection, patient, appointment and settings, and load reads the last vitals and the first
 * history page through cursor_. The tool, width and colour choices all end in apply_tool, which
 * sets the ink page's drawing or erasing mode. Save Note writes the note alone and reloads the
 * history, while Save & Exit writes the note and vitals in one request, closes the appointment and
 * lets closeEvent skip its unsaved prompt.
 */
#include "doctor/Form_progress_notes_unit.h"

#include "common/configuration_unit.h"
#include "common/ini_file_unit.h"
#include "common/messages_unit.h"
#include "common/program_paths_unit.h"
#include "doctor/vitals_history_unit.h"
#include "doctor/vitals_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_platform.h"
#include "letters/letter_windows_unit.h"
#include "patients/short_formats_unit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <cmath>

namespace quillchart {

namespace {

// Width of the written page: the old letter-size page less its margins.
int page_width_pixels(const QWidget* widget) {
    // Scales a fixed inch width by the widget's horizontal logical DPI, so the page keeps its
    // physical size on any screen; at 96 DPI, 7.0729 × 96 = 678.998, which rounds to 679 pixels.
    return qRound(7.0729 * widget->logicalDpiX());
}

// Makes a push button with its object name set, which is how the window's parts are found by name.
QPushButton* button(const QString& caption, const QString& name, QWidget* parent) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(name);
    return made;
}

// Kinds of the four quick fields, in their order on the window, with their length limits.
struct vital_field_kind {
    // Points at one of the shared vital table names; make_vital_recognition_field compares this
    // address, not the text, so entries must point at those exact objects.
    const QString* kind;
    const char* caption;
    int max_length;
};
// INI section that holds one true/false entry per user, written when that user turns off the help
// panel.
const QString help_section = QStringLiteral("progress_note_help");

// The order here is the order of vital_fields_, last_vital_panels_, the Ink check boxes and
// settings.ink_vitals, so index i means the same vital in all of them.
const vital_field_kind vital_field_kinds[] = {
    {&vital_table_weight, "Weight", 10},
    {&vital_table_bp, "BP", 16},
    {&vital_table_other_1, "Other", 30},
    {&vital_table_other_2, "Other", 30},
};

// A vital's recognition field; the pressure field reads two numbers and a slash first. The
// others take units or words as well, so they keep the free reading.
void make_vital_recognition_field(ink::TInk_Input_Panel& field, const vital_field_kind& kind) {
    // Every vital field is rebuilt this way, both at construction and when its Ink box is cleared,
    // so the length limit from the table always applies.
    field.make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false, kind.max_length);
    // Only the blood-pressure entry gets value rules, and only when the panel actually has a
    // recognition control.
    if (kind.kind == &vital_table_bp && field.recognition_control())
        field.recognition_control()->set_value_rules(ink::ValueRules::blood_pressure());
}

} // namespace

// Pen and marker differ in tip, transparency, raster operation and height; width is the configured
// pen size times the width choice, clamped to 1–3.
ink::DrawingAttributes pen_tool_attributes(pen_tool tool, int width_choice, double pen_size,
                                           const ink::Color& colour) {
    ink::DrawingAttributes attributes;
    attributes.color = colour;
    // For example, pen_size 53 with width choice 2 gives 106; a choice of 0 or 7 is clamped to 1
    // or 3 first.
    attributes.width = pen_size * std::clamp(width_choice, 1, 3);
    // The marker draws a tall rectangle, eight times its width (848 for a width of 106), that is
    // largely transparent and masked onto the page, so writing under it stays readable.
    if (tool == pen_tool::marker) {
        attributes.tip = ink::PenTip::rectangle;
        attributes.transparency = 200;
        attributes.raster_operation = ink::RasterOperation::mask_pen;
        attributes.height = 8 * attributes.width;
    } else {
        attributes.tip = ink::PenTip::ball;
        attributes.transparency = 0;
        attributes.raster_operation = ink::RasterOperation::copy_pen;
        // The pen draws an opaque round stroke whose height equals its width.
        attributes.height = attributes.width;
    }
    return attributes;
}

// Choice 1 gives 400, choice 3 gives 1400, and 2 or any out-of-range value falls back to 800.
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

// A file that is blank after trimming means the link is not set; only type 1 opens an address, and
// every other type value starts a program.
link_action dynamic_link_action(const dynamic_link& link) {
    if (link.file.trimmed().isEmpty())
        return link_action::warn_empty;
    return link.type == 1 ? link_action::open_address : link_action::start_program;
}

// Carries out the action chosen by dynamic_link_action, so tests can check that choice without
// opening anything.
void open_dynamic_link(const dynamic_link& link) {
    switch (dynamic_link_action(link)) {
    case link_action::warn_empty:
        show_warning(QStringLiteral("Use this button to linked to an application or Web "
                                    "Site.\r\nGo to Environtment in the Doctor Configuration to "
                                    "set this dynamic link."));
        break;
    case link_action::open_address:
        // fromUserInput accepts an address typed without a scheme, so a bare host name still opens
        // in the browser.
        QDesktopServices::openUrl(QUrl::fromUserInput(link.file.trimmed()));
        break;
    case link_action::start_program:
        // The program is started detached with no arguments, so it keeps running after this window
        // closes.
        QProcess::startDetached(link.file.trimmed(), {});
        break;
    }
}

// Copies the workstation configuration into the plain settings the window uses, so the window
// never reads TCFG directly.
progress_notes_settings progress_notes_settings_from(const TCFG& cfg) {
    progress_notes_settings settings;
    // Only a save_ink_as value of exactly 1 selects ISF storage; any other value leaves it off.
    settings.save_as_isf = cfg.save_ink_as == 1;
    settings.application_ink_pure = cfg.application_ink_pure;
    settings.pen_size = cfg.pen_size;
    settings.pen_ignore_pressure = cfg.pen_ignore_presure;
    settings.lines_top = cfg.lines_top_margen;
    settings.lines_space = cfg.lines_space_between;
    settings.use_lines = cfg.use_lines_in_pn;
    // 1 means always and 2 means ask; 0 or any unexpected number means never prepare a
    // transcription.
    switch (cfg.save_for_transcription) {
    case 1:
        settings.save_for_transcription = transcription_choice::always;
        break;
    case 2:
        settings.save_for_transcription = transcription_choice::ask;
        break;
    default:
        settings.save_for_transcription = transcription_choice::never;
    }
    // Both links and the four ink flags keep the configuration's order, which open_link and
    // set_parameters index directly.
    settings.links = {dynamic_link{cfg.link_1_name, cfg.link_1_file, cfg.link_1_type},
                      dynamic_link{cfg.link_2_name, cfg.link_2_file, cfg.link_2_type}};
    settings.ink_vitals = {cfg.ink_weight, cfg.ink_bp, cfg.ink_other_1, cfg.ink_other_2};
    settings.workstation_ini = cfg.file_name;
    return settings;
}

// Pen options are offered when the system has any recognizer, or when the first command-line
// argument is PILOTS in any letter case; without that argument, value(1) returns an empty string
// and the test fails.
bool pen_choices_available() {
    return ink::Recognizers::system().count() > 0 ||
           QCoreApplication::arguments().value(1).toUpper() == QLatin1String("PILOTS");
}

// Builds every widget at once; nothing is read from the database until set_parameters and load are
// called.
TForm_progress_notes::TForm_progress_notes(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form_progress_notes"));
    const int page_width = page_width_pixels(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    // How to use the window, until the user turns it off.
    Panel_help_ = new QFrame(this);
    Panel_help_->setObjectName(QStringLiteral("Panel_help"));
    Panel_help_->setFrameShape(QFrame::StyledPanel);
    Panel_help_->setAutoFillBackground(true);
    // A light background set through the palette, which only shows because auto-fill is on.
    QPalette help_colours = Panel_help_->palette();
    help_colours.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xDC));
    Panel_help_->setPalette(help_colours);
    auto* help_row = new QHBoxLayout(Panel_help_);
    help_row->setContentsMargins(8, 4, 8, 4);
    auto* help_text = new QLabel(
        QStringLiteral("Write the visit note on the lined page, or press \"Text\" to write or type "
                       "it. \"Save Note\" keeps the note and leaves the window open; \"Save & "
                       "Exit\" also saves the vitals and closes the visit."),
        Panel_help_);
    help_text->setWordWrap(true);
    help_row->addWidget(help_text, 1);
    auto* never_again = button(QStringLiteral("Do not show this again."),
                               QStringLiteral("Button_help_never"), Panel_help_);
    auto* hide_help =
        button(QStringLiteral("Close"), QStringLiteral("Button_help_close"), Panel_help_);
    help_row->addWidget(never_again);
    help_row->addWidget(hide_help);
    // Turning help off for good writes to the INI file; Close only hides the panel for this
    // session.
    connect(never_again, &QPushButton::clicked, this,
            &TForm_progress_notes::do_not_show_help_again);
    connect(hide_help, &QPushButton::clicked, Panel_help_, &QWidget::hide);
    outer->addWidget(Panel_help_);

    // The body row holds the fixed-width page column and the side column, which takes the
    // remaining width.
    auto* body = new QHBoxLayout();
    outer->addLayout(body, 1);

    // The page column: the history pager above the visit note, both one written page wide.
    auto* page_column = new QWidget(this);
    page_column->setObjectName(QStringLiteral("Panel_page"));
    auto* page_box = new QVBoxLayout(page_column);
    page_box->setContentsMargins(0, 0, 0, 0);
    auto* pager = new QHBoxLayout();
    // Pairs of caption and object name; their indexes 0–5 are the ones the connections below use.
    const char* page_buttons[][2] = {{"|<", "Button_first"}, {"<", "Button_previous"},
                                     {">", "Button_next"},   {">|", "Button_last"},
                                     {"up", "Button_up"},    {"down", "Button_down"}};
    std::array<QToolButton*, 6> paging{};
    for (std::size_t i = 0; i < paging.size(); ++i) {
        paging[i] = new QToolButton(page_column);
        paging[i]->setText(QLatin1String(page_buttons[i][0]));
        paging[i]->setObjectName(QLatin1String(page_buttons[i][1]));
        paging[i]->setMinimumWidth(32);
        pager->addWidget(paging[i]);
        // A gap after the fourth button separates paging between history pages from scrolling
        // within one page.
        if (i == 3)
            pager->addSpacing(8);
    }
    // Up and down repeat while held, scrolling the history one page step each time.
    paging[4]->setAutoRepeat(true);
    paging[5]->setAutoRepeat(true);
    Label_page_ = new QLabel(QStringLiteral("No information"), page_column);
    Label_page_->setObjectName(QStringLiteral("Label_page"));
    pager->addSpacing(8);
    pager->addWidget(Label_page_);
    pager->addStretch();
    CheckBox_visit_note_ = new QCheckBox(QStringLiteral("Visit Note"), page_column);
    CheckBox_visit_note_->setObjectName(QStringLiteral("CheckBox_visit_note"));
    CheckBox_visit_note_->setChecked(true);
    pager->addWidget(CheckBox_visit_note_);
    page_box->addLayout(pager);

    // The splitter keeps history and note both visible; since children cannot collapse, neither
    // can be dragged to zero.
    auto* splitter = new QSplitter(Qt::Vertical, page_column);
    splitter->setObjectName(QStringLiteral("Splitter_notes"));
    splitter->setChildrenCollapsible(false);
    history_scroll_ = new QScrollArea(splitter);
    history_scroll_->setObjectName(QStringLiteral("ScrollBox_history"));
    history_scroll_->setWidgetResizable(true);
    // No horizontal bar, because every history widget is fixed to the page width; the vertical bar
    // is always shown so its width is fixed and included in the column width below.
    history_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    history_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    history_scroll_->setMinimumHeight(120);
    auto* history_panel = new QWidget(history_scroll_);
    history_panel->setObjectName(QStringLiteral("Panel_history"));
    history_panel->setAutoFillBackground(true);
    QPalette paper = history_panel->palette();
    paper.setColor(QPalette::Window, Qt::white);
    history_panel->setPalette(paper);
    history_layout_ = new QVBoxLayout(history_panel);
    history_layout_->setContentsMargins(0, 0, 0, 0);
    history_layout_->setSpacing(0);
    // This stretch stays as the last layout item; load_history removes everything before it and
    // inserts notes ahead of it.
    history_layout_->addStretch();
    history_scroll_->setWidget(history_panel);
    const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Page width plus the scroll bar, both frame edges and two spare pixels; for example 679 + 16
    // + 2 × 1 + 2 = 700.
    page_column->setFixedWidth(page_width + scroll_bar + 2 * history_scroll_->frameWidth() + 2);
    // The cursor methods report whether the page actually changed, and change_page reloads only
    // when it did.
    connect(paging[0], &QToolButton::clicked, this, [this] { change_page(cursor_.first_page()); });
    connect(paging[1], &QToolButton::clicked, this,
            [this] { change_page(cursor_.previous_page()); });
    connect(paging[2], &QToolButton::clicked, this, [this] { change_page(cursor_.next_page()); });
    connect(paging[3], &QToolButton::clicked, this, [this] { change_page(cursor_.last_page()); });
    connect(paging[4], &QToolButton::clicked, this, [this] { scroll_history(-1); });
    connect(paging[5], &QToolButton::clicked, this, [this] { scroll_history(1); });

    // The visit note: its tool bar, then the lined ink page or the text field.
    auto* note_side = new QWidget(splitter);
    note_side->setObjectName(QStringLiteral("Panel_visit_note"));
    auto* note_box = new QVBoxLayout(note_side);
    note_box->setContentsMargins(0, 4, 0, 0);
    auto* tools = new QHBoxLayout();
    tools->setSpacing(2);
    // Text and Ink switch the editor and are exclusive among themselves; the four tools get ids
    // 0–3 (pen, marker, eraser, select), which select_tool receives as tool_.
    auto* tool_group = new QButtonGroup(this);
    const char* tool_names[][2] = {
        {"Text", "SpeedButton_text"},     {"Ink", "SpeedButton_ink"},
        {"Pen", "SpeedButton_pen"},       {"Marker", "SpeedButton_marker"},
        {"Eraser", "SpeedButton_eraser"}, {"Select", "SpeedButton_select"}};
    std::array<QToolButton*, 6> tool_buttons{};
    auto* editor_group = new QButtonGroup(this);
    for (std::size_t i = 0; i < tool_buttons.size(); ++i) {
        tool_buttons[i] = new QToolButton(note_side);
        tool_buttons[i]->setText(QLatin1String(tool_names[i][0]));
        tool_buttons[i]->setObjectName(QLatin1String(tool_names[i][1]));
        tool_buttons[i]->setCheckable(true);
        // Buttons from index 2 on are tools, so id = index − 2; the first two go into the editor
        // group without ids.
        if (i >= 2)
            tool_group->addButton(tool_buttons[i], int(i) - 2);
        else
            editor_group->addButton(tool_buttons[i]);
        tools->addWidget(tool_buttons[i]);
        if (i == 1)
            tools->addSpacing(10);
    }
    // The Ink editor and the Pen tool start checked.
    tool_buttons[1]->setChecked(true);
    tool_buttons[2]->setChecked(true);
    auto* colour_button = new QToolButton(note_side);
    colour_button->setText(QStringLiteral("Colour"));
    colour_button->setObjectName(QStringLiteral("SpeedButton_colour"));
    tools->addWidget(colour_button);
    tools->addSpacing(10);
    // Width buttons use ids 1–3, and width_buttons_[id − 1] keeps them so apply_tool can check the
    // right one.
    auto* width_group = new QButtonGroup(this);
    for (int choice = 1; choice <= 3; ++choice) {
        auto* width = new QToolButton(note_side);
        width->setObjectName(QStringLiteral("SpeedButton_width_%1").arg(choice));
        width->setToolTip(QStringLiteral("Width %1").arg(choice));
        width->setCheckable(true);
        width->setIconSize(QSize(28, 16));
        width_group->addButton(width, choice);
        width_buttons_[std::size_t(choice - 1)] = width;
        tools->addWidget(width);
    }
    tools->addSpacing(10);
    CheckBox_lines_ = new QCheckBox(QStringLiteral("Lines"), note_side);
    CheckBox_lines_->setObjectName(QStringLiteral("CheckBox_lines"));
    tools->addWidget(CheckBox_lines_);
    tools->addStretch();
    note_box->addLayout(tools);
    // idClicked passes the button id, which is the tool number or width choice itself.
    connect(tool_group, &QButtonGroup::idClicked, this, &TForm_progress_notes::select_tool);
    connect(width_group, &QButtonGroup::idClicked, this, &TForm_progress_notes::set_width_choice);
    // Only a user click reaches this handler; set_lines blocks the box's signals when it changes
    // it, so settings loaded from configuration are not written back.
    connect(CheckBox_lines_, &QCheckBox::toggled, this, [this](bool on) {
        set_lines(on);
        remember_lines(on);
    });
    // Eraser and select have no colour, so the dialog opens only for pen or marker, starting from
    // that tool's current colour.
    connect(colour_button, &QToolButton::clicked, this, [this] {
        if (tool_ >= 2)
            return;
        const QColor chosen = QColorDialog::getColor(colour(), this, QStringLiteral("Colour"));
        if (chosen.isValid())
            set_colour(chosen);
    });

    // Stack index 0 is the ink page and index 1 is the text field; the Text and Ink buttons below
    // rely on that order.
    editor_ = new QStackedWidget(note_side);
    Ink_Input_Panel_page_ = new ink::TInk_Input_Panel(editor_);
    Ink_Input_Panel_page_->setObjectName(QStringLiteral("Ink_Input_Panel_page"));
    Ink_Input_Panel_page_->make_ink_field(false, 50);
    // The page is white so lines and ink match the white history panel above.
    Ink_Input_Panel_page_->ink_control()->set_back_color(QColor(Qt::white));
    Ink_Input_Panel_page_->setFixedWidth(page_width);
    Ink_Input_Panel_page_->setMinimumHeight(260);
    Ink_Input_Panel_text_ = new ink::TInk_Input_Panel(editor_);
    Ink_Input_Panel_text_->setObjectName(QStringLiteral("Ink_Input_Panel_text"));
    Ink_Input_Panel_text_->make_recognition_field(2, 1000, QStringLiteral("DEFAULT"), false, true,
                                                  0);
    Ink_Input_Panel_text_->setFixedWidth(page_width);
    editor_->addWidget(Ink_Input_Panel_page_);
    editor_->addWidget(Ink_Input_Panel_text_);
    note_box->addWidget(editor_, 1);
    // Text shows index 1 and Ink shows index 0; switching leaves the other editor's content in
    // place, and both are saved together.
    connect(tool_buttons[0], &QToolButton::clicked, this, [this] { editor_->setCurrentIndex(1); });
    connect(tool_buttons[1], &QToolButton::clicked, this, [this] { editor_->setCurrentIndex(0); });
    // Unchecking Visit Note hides the whole note side, tool bar included, leaving only the
    // history.
    connect(CheckBox_visit_note_, &QCheckBox::toggled, note_side, &QWidget::setVisible);
    // Earlier notes get a little more room than the page being written.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({400, 320});
    page_box->addWidget(splitter, 1);
    body->addWidget(page_column);

    // The side column: the other clinical windows, the vitals and saving.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel_side"));
    auto* side_box = new QVBoxLayout(side);
    side_box->setContentsMargins(4, 0, 0, 0);
    // Seven clinical buttons and two link buttons fill a 3 × 3 grid, placed left to right by cell
    // / 3 and cell % 3.
    auto* clinical = new QGridLayout();
    const char* clinical_buttons[][2] = {{"New Rx", "Button_new_rx"},
                                         {"To Do", "Button_to_do"},
                                         {"Billing", "Button_billing"},
                                         {"Allerg/Hist", "Button_allergies"},
                                         {"Demographic", "Button_demographic"},
                                         {"Doc.", "Button_documents"},
                                         {"Forms", "Button_forms"}};
    int cell = 0;
    for (const auto& [caption, name] : clinical_buttons) {
        QPushButton* made = button(QLatin1String(caption), QLatin1String(name), side);
        made->setEnabled(false); // their windows are not part of this program yet
        // Billing, Forms and Documents keep a pointer so set_open_billing, set_open_forms and
        // set_open_documents can enable them once a handler is supplied.
        if (made->objectName() == QLatin1String("Button_billing")) {
            Button_billing_ = made;
            connect(made, &QPushButton::clicked, this, [this] { Button_billingClick(); });
        }
        if (made->objectName() == QLatin1String("Button_forms")) {
            Button_forms_ = made;
            connect(made, &QPushButton::clicked, this, [this] {
                if (open_forms_)
                    open_forms_();
            });
        }
        if (made->objectName() == QLatin1String("Button_documents")) {
            Button_documents_ = made;
            connect(made, &QPushButton::clicked, this, [this] {
                if (open_documents_)
                    open_documents_();
            });
        }
        clinical->addWidget(made, cell / 3, cell % 3);
        ++cell;
    }
    // The link captions are placeholders until set_parameters replaces them with configured names.
    for (int index = 0; index < 2; ++index) {
        link_buttons_[std::size_t(index)] =
            button(QStringLiteral("Link %1").arg(index + 1),
                   QStringLiteral("Button_link_%1").arg(index + 1), side);
        connect(link_buttons_[std::size_t(index)], &QPushButton::clicked, this,
                [this, index] { open_link(index); });
        clinical->addWidget(link_buttons_[std::size_t(index)], cell / 3, cell % 3);
        ++cell;
    }
    side_box->addLayout(clinical);
    side_box->addStretch(1);

    auto* vitals = new QGridLayout();
    // Without pen choices the clear buttons and Ink boxes are hidden, so the vital fields stay
    // recognition fields.
    const bool pen_choices = pen_choices_available();
    for (std::size_t i = 0; i < vital_fields_.size(); ++i) {
        const int index = int(i);
        auto* group = new QGroupBox(QLatin1String(vital_field_kinds[i].caption), side);
        group->setObjectName(QStringLiteral("GroupBox_vital_%1").arg(i + 1));
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(6, 4, 6, 6);
        column->setSpacing(3);
        auto* entry = new QHBoxLayout();
        vital_fields_[i] = new ink::TInk_Input_Panel(group);
        vital_fields_[i]->setObjectName(QStringLiteral("Ink_Input_Panel_vital_%1").arg(i + 1));
        vital_fields_[i]->setFrameShape(QFrame::Box);
        // Each vital starts as a recognition field; its Ink box can later turn it into an ink
        // field.
        make_vital_recognition_field(*vital_fields_[i], vital_field_kinds[i]);
        vital_fields_[i]->setFixedHeight(56);
        entry->addWidget(vital_fields_[i], 1);
        auto* choices = new QVBoxLayout();
        vital_clear_buttons_[i] = ink::make_clear_button(
            vital_fields_[i], QStringLiteral("Button_clear_vital_%1").arg(i + 1), group);
        vital_ink_boxes_[i] = new QCheckBox(QStringLiteral("Ink"), group);
        vital_ink_boxes_[i]->setObjectName(QStringLiteral("CheckBox_ink_vital_%1").arg(i + 1));
        vital_clear_buttons_[i]->setVisible(pen_choices);
        vital_ink_boxes_[i]->setVisible(pen_choices);
        choices->addWidget(vital_clear_buttons_[i], 0, Qt::AlignLeft);
        choices->addWidget(vital_ink_boxes_[i]);
        entry->addLayout(choices);
        column->addLayout(entry);
        // Toggling the box, by the user or by set_parameters, converts the field through
        // set_vital_ink.
        connect(vital_ink_boxes_[i], &QCheckBox::toggled, this,
                [this, index](bool on) { set_vital_ink(index, on); });

        last_vital_dates_[i] = new QLabel(group);
        last_vital_dates_[i]->setObjectName(QStringLiteral("Label_vital_date_%1").arg(i + 1));
        column->addWidget(last_vital_dates_[i]);
        last_vital_panels_[i] = new ink::TInk_view_panel(group);
        last_vital_panels_[i]->setObjectName(QStringLiteral("Ink_view_panel_vital_%1").arg(i + 1));
        last_vital_panels_[i]->setFrameShape(QFrame::StyledPanel);
        last_vital_panels_[i]->setFixedHeight(90);
        last_vital_panels_[i]->setCursor(Qt::PointingHandCursor);
        last_vital_panels_[i]->setToolTip(QStringLiteral("Earlier values"));
        // The screen position of the pointer goes with the request so the history window can open
        // near the click.
        connect(last_vital_panels_[i], &ink::TInk_view_panel::clicked, this,
                [this, index] { emit vital_history_requested(index, QCursor::pos()); });
        column->addWidget(last_vital_panels_[i]);
        // Four groups in a 2 × 2 grid: weight and BP on the first row, the two others on the
        // second.
        vitals->addWidget(group, index / 2, index % 2);
    }
    side_box->addLayout(vitals);

    auto* actions = new QHBoxLayout();
    auto* save_exit =
        button(QStringLiteral("Save && Exit"), QStringLiteral("Button_save_exit"), side);
    auto* clear = button(QStringLiteral("Clear"), QStringLiteral("Button_clear"), side);
    auto* save_note_button =
        button(QStringLiteral("Save Note"), QStringLiteral("Button_save_note"), side);
    for (QPushButton* action : {clear, save_note_button, save_exit})
        action->setMinimumHeight(36);
    actions->addWidget(clear);
    actions->addStretch();
    actions->addWidget(save_note_button);
    actions->addWidget(save_exit);
    side_box->addSpacing(8);
    side_box->addLayout(actions);
    body->addWidget(side, 1);
    // The window closes only after a successful save; on failure it stays open with the entered
    // data.
    connect(save_exit, &QPushButton::clicked, this, [this] {
        if (save_and_exit())
            close();
    });
    connect(clear, &QPushButton::clicked, this, &TForm_progress_notes::clear_editor);
    connect(save_note_button, &QPushButton::clicked, this, &TForm_progress_notes::save_note);
    // The history request is handled here, where the database and patient are known; it does
    // nothing before set_parameters or for an index outside the four kinds.
    connect(this, &TForm_progress_notes::vital_history_requested, this,
            [this](int index, QPoint pointer) {
                if (!database_ || index < 0 || index >= int(std::size(vital_field_kinds)))
                    return;
                TForm_vitals_history::open_near(*database_, *vital_field_kinds[index].kind,
                                                patient_id_, pointer, settings_.save_as_isf, this);
            });

    // Fits a common laptop screen; smaller screens get what they have.
    QSize wanted(page_column->width() + 560, 760);
    // screen() can be null before the window is shown on a screen, in which case the wanted size
    // is kept as is.
    if (const QScreen* where = screen())
        wanted = wanted.boundedTo(where->availableGeometry().size());
    resize(wanted);
    // Applies the starting tool to the ink page, so it draws before any tool is chosen.
    apply_tool();
}

TForm_progress_notes::~TForm_progress_notes() = default;

void TForm_progress_notes::set_parameters(gateway_connection& database, int patient_id,
                                          const QString& patient_name,
                                          const TDoctor_appointment& appointment,
                                          const QString& user_in,
                                          const progress_notes_settings& settings) {
    // Keeps a pointer to the connection; the caller's connection must outlive this window, since
    // every load and save uses it.
    database_ = &database;
    patient_id_ = patient_id;
    appointment_ = appointment;
    user_in_ = user_in;
    settings_ = settings;
    // The cursor reads history only for this patient and decodes stored handwriting as ink or
    // pictures depending on application_ink_pure.
    cursor_.patient_id = patient_id;
    cursor_.read_as_ink = settings.application_ink_pure;
    setWindowTitle(QStringLiteral("Progress Notes - ") + patient_name);
    // Pen pressure and width apply to both editors, so handwriting looks the same whichever one is
    // used.
    for (ink::TInk_Input_Panel* field : {Ink_Input_Panel_page_, Ink_Input_Panel_text_}) {
        field->set_ignore_pressure(settings.pen_ignore_pressure);
        field->set_pen_width(settings.pen_size);
    }
    for (std::size_t i = 0; i < link_buttons_.size(); ++i) {
        // An empty configured name keeps the default "Link n" caption.
        if (!settings.links[i].name.isEmpty())
            link_buttons_[i]->setText(settings.links[i].name);
    }
    const bool pen_choices = pen_choices_available();
    for (std::size_t i = 0; i < vital_fields_.size(); ++i) {
        vital_fields_[i]->set_ignore_pressure(settings.pen_ignore_pressure);
        vital_fields_[i]->set_pen_width(settings.pen_size);
        // Checking a box converts its field to ink through the toggled handler; fields stay
        // recognition fields when pen choices are not available.
        vital_ink_boxes_[i]->setChecked(pen_choices && settings.ink_vitals[i]);
    }
    // Help is shown unless this user turned it off in the INI file.
    Panel_help_->setVisible(!help_dismissed());
    set_lines(settings.use_lines);
    // Runs again because pen size and pressure settings have just changed.
    apply_tool();
}

QString TForm_progress_notes::help_ini_file() const {
    // Uses the workstation INI when one is configured, otherwise the INI file beside the program.
    return settings_.workstation_ini.isEmpty()
               ? program_ini_path(QCoreApplication::applicationFilePath())
               : settings_.workstation_ini;
}

bool TForm_progress_notes::help_dismissed() const {
    // With no user name there is no key to read, so help is always shown.
    if (user_in_.isEmpty())
        return false;
    return ini_file(help_ini_file()).read_bool(help_section, user_in_, false);
}

bool TForm_progress_notes::help_shown() const {
    return !Panel_help_->isHidden();
}

// With no user name the panel is hidden only for now; otherwise the choice is written under the
// user's name and the panel hides only once the file is saved.
void TForm_progress_notes::do_not_show_help_again() {
    if (user_in_.isEmpty()) {
        Panel_help_->hide();
        return;
    }
    ini_file ini(help_ini_file());
    ini.write_bool(help_section, user_in_, true);
    QString error;
    // A failed save is logged and shown, and the panel stays visible so the user can see the
    // choice was not kept.
    if (!ini.save(error)) {
        qWarning("%s", qPrintable(error));
        show_warning(error);
        return;
    }
    Panel_help_->hide();
}

// Always tells listeners of the change; the choice is written to disk only when a workstation INI
// is configured, and a failed save is only logged.
void TForm_progress_notes::remember_lines(bool on) {
    emit lines_choice_changed(on);
    if (settings_.workstation_ini.isEmpty())
        return;
    ini_file ini(settings_.workstation_ini);
    ini.write_bool(QStringLiteral("progres_form"), QStringLiteral("use_lines_in_pn"), on);
    QString error;
    if (!ini.save(error))
        qWarning("%s", qPrintable(error));
}

// Ignores indexes outside the configured links.
void TForm_progress_notes::open_link(int index) {
    if (index < 0 || index >= int(settings_.links.size()))
        return;
    open_dynamic_link(settings_.links[std::size_t(index)]);
}

// Does nothing if the field already has the requested kind; otherwise it rebuilds the field as ink
// or as a recognition field.
void TForm_progress_notes::set_vital_ink(int index, bool on) {
    if (index < 0 || index >= int(vital_fields_.size()))
        return;
    ink::TInk_Input_Panel* field = vital_fields_[std::size_t(index)];
    if (on == (field->kind() == ink::InputKind::ink))
        return;
    if (on) {
        field->make_ink_field(false, 50);
    } else {
        make_vital_recognition_field(*field, vital_field_kinds[index]);
    }
    // The box is synchronised with its signals blocked, so setting it does not call this method
    // again.
    if (vital_ink_boxes_[std::size_t(index)]->isChecked() != on) {
        const QSignalBlocker quiet(vital_ink_boxes_[std::size_t(index)]);
        vital_ink_boxes_[std::size_t(index)]->setChecked(on);
    }
}

// Without a connection nothing is read and the reason is set; otherwise history always restarts at
// page 1.
bool TForm_progress_notes::load(QString& reason) {
    if (!database_) {
        reason = unable_to(QStringLiteral("load notes")) + QStringLiteral("no connection");
        return false;
    }
    cursor_.current_page = 1;
    load_last_vitals();
    // Only the history result is returned; a failed vital read is shown in that vital's panel
    // instead.
    return load_history(reason);
}

// For each of the four kinds, clears the panel and date, reads the newest value, and shows it as
// text, ink or a picture.
void TForm_progress_notes::load_last_vitals() {
    for (std::size_t i = 0; i < last_vital_panels_.size(); ++i) {
        ink::TInk_view_panel* panel = last_vital_panels_[i];
        panel->clear_view();
        last_vital_dates_[i]->clear();
        TVitals vital(*vital_field_kinds[i].kind, settings_.save_as_isf);
        vital.patient_id = patient_id_;
        QString reason;
        QString message;
        // A failed read writes a short denial, or the reason itself, into the panel and moves on
        // to the next vital.
        if (!vital.read_last(reason, *database_)) {
            qWarning("%s", qPrintable(reason));
            panel->show_text(
                is_permission_refusal(reason) ? QStringLiteral("Access denied.") : reason, message);
            continue;
        }
        if (vital.a_date_time.isValid())
            last_vital_dates_[i]->setText(short_date_text(vital.a_date_time.date()));
        if (!vital.str_value.isEmpty()) {
            panel->show_text(vital.str_value, message);
            if (QPlainTextEdit* text = panel->text_child()) {
                // Short values stand out; long ones keep the regular weight to fit.
                QFont font = text->font();
                // Fewer than 21 characters are bold; for example "120/80" is bold, while a
                // 30-character note is not.
                font.setBold(vital.str_value.size() < 21);
                text->setFont(font);
            }
        } else if (vital.image_is_ink) {
            panel->show_ink(ink::bytes_of(vital.image_value), message);
        } else {
            QImage picture;
            if (vital.to_picture(reason, picture))
                panel->show_picture(picture, true, message);
        }
    }
}

bool TForm_progress_notes::load_history(QString& reason) {
    // Removes every item but the last, which is the stretch added in the constructor; spacer items
    // have no widget, and deleting a null widget does nothing.
    while (history_layout_->count() > 1) {
        QLayoutItem* item = history_layout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    std::vector<TProgressNotes> notes;
    QStringList failures;
    // The count comes first so the cursor knows the page total before loading the notes on the
    // current page.
    if (!cursor_.count_notes(*database_, reason) ||
        !cursor_.load_page(*database_, notes, failures, reason)) {
        // On a permission refusal the history shows a denial notice; other failures are returned
        // to the caller in reason.
        if (is_permission_refusal(reason)) {
            auto* denied = new QLabel(QStringLiteral("Access to progress notes denied."));
            history_layout_->insertWidget(0, denied);
        }
        Label_page_->setText(cursor_.page_label());
        return false;
    }
    // position advances as each note inserts its widgets, keeping the notes in order above the
    // stretch.
    int position = 0;
    for (const TProgressNotes& note : notes)
        add_history_note(note, position, failures);
    // Kept for duplicate, which copies only notes on the page now shown.
    page_notes_ = std::move(notes);
    Label_page_->setText(cursor_.page_label());
    history_scroll_->verticalScrollBar()->setValue(0);
    // Problems drawing single notes are joined into reason with a beep, but the load still counts
    // as a success.
    if (!failures.isEmpty()) {
        QApplication::beep();
        reason = failures.join(QStringLiteral("\r\n"));
    }
    return true;
}

// Inserts one note at position and advances it: a title strip, the handwriting, a separator, the
// text, then a closing line and a gap.
void TForm_progress_notes::add_history_note(const TProgressNotes& note, int& position,
                                            QStringList& failures) {
    QWidget* panel = history_layout_->parentWidget();
    const int width = page_width_pixels(this);
    // The running panel count gives each note's widgets distinct object names.
    ++cursor_.panel_count;
    const int number = cursor_.panel_count;

    auto* strip = new QFrame(panel);
    strip->setObjectName(QStringLiteral("Panel_note_title_%1").arg(number));
    strip->setAutoFillBackground(true);
    QPalette strip_colours = strip->palette();
    strip_colours.setColor(QPalette::Window, QColor(0xC0, 0xDC, 0xC0));
    strip->setPalette(strip_colours);
    QFont strip_font = strip->font();
    strip_font.setPointSize(10);
    strip->setFont(strip_font);
    // The strip height is 1.4 times the font height plus 5; a 16-pixel font gives 22 + 5 = 27
    // pixels.
    strip->setFixedSize(width, qRound(1.4 * QFontMetrics(strip_font).height()) + 5);
    auto* strip_row = new QHBoxLayout(strip);
    strip_row->setContentsMargins(6, 0, 6, 0);
    auto* title = new QLabel(
        short_date_text(note.a_date_time.date()) + QLatin1Char(' ') + note.user_in, strip);
    title->setObjectName(QStringLiteral("Label_note_%1").arg(number));
    strip_row->addWidget(title);
    strip_row->addStretch();
    const int pn_id = note.pn_id;
    // Makes flat, red, bold buttons that look like links inside the strip.
    auto link = [strip, strip_row](const QString& caption, const QString& name) {
        auto* made = new QPushButton(caption, strip);
        made->setObjectName(name);
        made->setFlat(true);
        made->setCursor(Qt::PointingHandCursor);
        made->setStyleSheet(
            QStringLiteral("QPushButton { color: red; font-weight: bold; border: none; "
                           "padding: 0 4px; }"));
        strip_row->addWidget(made);
        return made;
    };
    // The Transcription link appears only for notes that have a transcription; Duplicate is
    // offered for every note.
    if (note.has_transcription) {
        QPushButton* transcription_link =
            link(QStringLiteral("Transcription"), QStringLiteral("Button_transcription_%1").arg(pn_id));
        connect(transcription_link, &QPushButton::clicked, this,
                [this, pn_id] { show_transcription_details(*database_, pn_id, this); });
    }
    QPushButton* duplicate_link =
        link(QStringLiteral("Duplicate"), QStringLiteral("Button_duplicate_%1").arg(pn_id));
    // The note id is captured by value, so the button still finds its note by id after the widgets
    // are rebuilt.
    connect(duplicate_link, &QPushButton::clicked, this, [this, pn_id] { duplicate(pn_id); });
    history_layout_->insertWidget(position++, strip);
    history_layout_->insertSpacing(position++, 4);

    if (!note.image_note.isEmpty()) {
        auto* handwriting = new ink::TInk_Input_Panel(panel);
        handwriting->setObjectName(QStringLiteral("Ink_note_%1").arg(number));
        handwriting->make_ink_field(false, 50);
        QString message;
        try {
            const ink::StoredHandwriting stored =
                ink::read_stored_handwriting(ink::bytes_of(note.image_note), cursor_.read_as_ink);
            // A stored picture fixes the panel at the picture's height plus 5 pixels.
            if (stored.kind == ink::StoredHandwriting::Kind::picture) {
                if (!handwriting->show_picture(stored.picture, stored.picture.height() + 5, width,
                                               message))
                    failures << unable_to(QStringLiteral("set panel information")) + message;
                handwriting->setFixedSize(width, stored.picture.height() + 5);
            } else {
                if (!handwriting->load_ink(ink::bytes_of(note.image_note), message))
                    failures << unable_to(QStringLiteral("set panel information")) + message;
                if (ink::InkPicture* control = handwriting->ink_control())
                    control->set_back_color(QColor(Qt::white));
                // Ink extents are in HIMETRIC units (2540 per inch); a height of 5080 is 2 inches,
                // so at 96 DPI the panel is 192 + 10 = 202 pixels tall.
                const ink::Extent extent = ink::ink_extent(stored.ink, ink::ExtentMode::absolute);
                handwriting->setFixedSize(
                    width, qRound(ink::himetric_to_inches(double(extent.y)) * logicalDpiY()) + 10);
            }
            // Lines are redrawn only when the note stored both a positive top margin and a
            // positive spacing.
            if (note.lines_top > 0 && note.lines_space > 0)
                handwriting->draw_lines(false, note.lines_top, note.lines_space);
        } catch (const std::exception& error) {
            failures << unable_to(QStringLiteral("set panel information")) + exception_text(error);
        }
        // Ink input is turned off so earlier notes cannot be written on.
        if (ink::InkPicture* control = handwriting->ink_control())
            control->set_ink_enabled(false);
        history_layout_->insertWidget(position++, handwriting);
    }
    if (!note.text_note.isEmpty()) {
        // A grey rule separates handwriting from text only when a note has both.
        if (!note.image_note.isEmpty()) {
            auto* between = new QFrame(panel);
            between->setFrameShape(QFrame::HLine);
            between->setFixedWidth(width);
            QPalette grey = between->palette();
            grey.setColor(QPalette::WindowText, Qt::gray);
            between->setPalette(grey);
            history_layout_->insertWidget(position++, between);
        }
        auto* text = new QTextEdit(panel);
        text->setObjectName(QStringLiteral("Memo_note_%1").arg(number));
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont text_font = text->font();
        text_font.setPointSize(12);
        text->setFont(text_font);
        text->document()->setDefaultFont(text_font);
        text->setPlainText(note.text_note.join(QLatin1Char('\n')));
        text->setFixedWidth(width);
        // As tall as its wrapped text, so the history scrolls as one page.
        text->document()->setTextWidth(width - 2 * text->document()->documentMargin());
        text->setFixedHeight(int(std::ceil(text->document()->size().height())) + 4);
        history_layout_->insertWidget(position++, text);
    }
    auto* closing = new QFrame(panel);
    closing->setFrameShape(QFrame::HLine);
    closing->setFixedWidth(width);
    history_layout_->insertWidget(position++, closing);
    history_layout_->insertSpacing(position++, 10);
}

// Moves one page step up (−1) or down (+1); the scroll bar clamps the value to its range.
void TForm_progress_notes::scroll_history(int direction) {
    QScrollBar* bar = history_scroll_->verticalScrollBar();
    bar->setValue(bar->value() + direction * bar->pageStep());
}

// Reloads only when the cursor actually moved, and shows a warning only when the load fails with a
// reason.
void TForm_progress_notes::change_page(bool moved) {
    if (!moved || !database_)
        return;
    QString reason;
    if (!load_history(reason) && !reason.isEmpty())
        show_warning(reason);
}

void TForm_progress_notes::select_tool(int tool) {
    // Clamped to the four tools: 0 pen, 1 marker, 2 eraser, 3 select.
    tool_ = std::clamp(tool, 0, 3);
    apply_tool();
}

void TForm_progress_notes::set_width_choice(int choice) {
    // Each of pen, marker and eraser keeps its own width; while select is active the choice is
    // stored in the eraser's slot.
    width_choice_[std::size_t(std::min(tool_, 2))] = std::clamp(choice, 1, 3);
    apply_tool();
}

void TForm_progress_notes::set_lines(bool on) {
    // Stored in settings_ so note_from_editor records the line margins only when lines are on.
    settings_.use_lines = on;
    // The box is changed with signals blocked so remember_lines does not write the INI file for a
    // programmatic change.
    if (CheckBox_lines_->isChecked() != on) {
        const QSignalBlocker quiet(CheckBox_lines_);
        CheckBox_lines_->setChecked(on);
    }
    if (on)
        Ink_Input_Panel_page_->draw_lines(true, settings_.lines_top, settings_.lines_space);
    else
        Ink_Input_Panel_page_->clear_background();
}

// Sets the ink page's mode from tool_; pen and marker use their own colour and width, and the
// eraser uses a point eraser sized from its width choice.
void TForm_progress_notes::apply_tool() {
    ink::InkPicture* page = Ink_Input_Panel_page_->ink_control();
    // Without an ink control there is nothing to configure.
    if (!page)
        return;
    switch (tool_) {
    case 0:
    case 1: {
        ink::DrawingAttributes attributes = pen_tool_attributes(
            tool_ == 0 ? pen_tool::pen : pen_tool::marker, width_choice_[std::size_t(tool_)],
            settings_.pen_size, tool_ == 0 ? pen_colour_ : marker_colour_);
        // The pressure setting is applied on top of the attributes that pen_tool_attributes
        // returns.
        attributes.ignore_pressure = settings_.pen_ignore_pressure;
        page->set_default_drawing_attributes(attributes);
        page->set_editing_mode(ink::EditingMode::ink);
        break;
    }
    case 2:
        page->set_eraser_mode(ink::EraserMode::by_point);
        page->set_eraser_width(eraser_width_of(width_choice_[2]));
        page->set_editing_mode(ink::EditingMode::erase);
        break;
    default:
        page->set_editing_mode(ink::EditingMode::select);
    }
    // The select tool has no width, so the checked width button is left as it was.
    if (tool_ < 3)
        width_buttons_[std::size_t(width_choice_[std::size_t(tool_)] - 1)]->setChecked(true);
    // Repaints the width icons in the colour of the current tool.
    paint_width_samples();
}

QColor TForm_progress_notes::colour() const {
    // Only the marker has its own colour; pen, eraser and select all show the pen colour.
    const ink::Color& current = tool_ == 1 ? marker_colour_ : pen_colour_;
    return QColor(current.red, current.green, current.blue);
}

void TForm_progress_notes::set_colour(const QColor& colour) {
    // Eraser and select have no colour to set, and an invalid colour from a cancelled dialog is
    // ignored.
    if (tool_ >= 2 || !colour.isValid())
        return;
    const ink::Color chosen{std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                            std::uint8_t(colour.blue())};
    (tool_ == 0 ? pen_colour_ : marker_colour_) = chosen;
    apply_tool();
}

void TForm_progress_notes::paint_width_samples() {
    const QColor sample = colour();
    for (std::size_t i = 0; i < width_buttons_.size(); ++i) {
        QPixmap picture(28, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(sample, 2.0 * double(i + 1), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5, 8), QPointF(23, 8));
        painter.end();
        width_buttons_[i]->setIcon(QIcon(picture));
    }
}

// Returns true with recognised text when the note should go for transcription; the output is
// cleared first, so on false it is empty.
bool TForm_progress_notes::prepare_transcription(QString& text_transcription) {
    text_transcription.clear();
    const std::shared_ptr<ink::Recognizer> engine = ink::Recognizers::system().default_recognizer();
    // Needs a default recognizer and handwriting on the page; the configured choice then decides
    // always, ask or never.
    if (!engine || !Ink_Input_Panel_page_->has_content())
        return false;
    switch (settings_.save_for_transcription) {
    case transcription_choice::always:
        break;
    case transcription_choice::ask:
        if (messages().ask(QStringLiteral("Do you want to prepare this Progress Note to be "
                                          "transcribed?"),
                           Question::yes_no) != Answer::yes)
            return false;
        break;
    default:
        return false;
    }
    // A small busy window lives on the stack for the duration of recognition; processEvents lets
    // it paint before the work starts.
    QWidget converting(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    converting.setObjectName(QStringLiteral("Form_converting_handwriting"));
    converting.setWindowTitle(QStringLiteral("Converting Handwriting ..."));
    converting.setWindowModality(Qt::WindowModal);
    auto* message = new QLabel(QStringLiteral("Converting Handwriting ..."), &converting);
    QFont large = message->font();
    large.setPointSize(14);
    message->setFont(large);
    message->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&converting))->addWidget(message);
    converting.resize(360, 100);
    converting.move(geometry().center() - converting.rect().center());
    converting.show();
    QCoreApplication::processEvents();

    ink::RecognitionResult result;
    {
        ink::RecognizerContext context(engine);
        ink::RecognitionSettings recognition;
        recognition.time_limit = std::chrono::seconds(60); // a whole page takes a while
        context.set_settings(recognition);
        // The callback copies the finished result into result, which is captured by reference and
        // outlives the context.
        context.recognize(
            Ink_Input_Panel_page_->get_ink(),
            [&result](std::uint64_t, const ink::RecognitionResult& done) { result = done; });
        // Polls every 20 ms, processing events without user input, so the window keeps repainting
        // while clicks and keys wait.
        while (!context.wait_idle(std::chrono::milliseconds(20)))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!result.error.empty()) {
        // The note still goes to the transcriptionist, who works from the handwriting.
        qWarning("Unable to recognise the handwriting: %s", result.error.c_str());
    }
    // The recognised text is returned after a line break, even when recognition reported an error
    // and the text is empty.
    text_transcription = QStringLiteral("\r\n") + QString::fromStdString(result.text());
    return true;
}

// True if either editor or any vital field holds content; closeEvent uses it to decide whether to
// ask about unsaved data.
bool TForm_progress_notes::editor_or_vitals_have_content() {
    if (Ink_Input_Panel_page_->has_content() || Ink_Input_Panel_text_->has_content())
        return true;
    return std::any_of(vital_fields_.begin(), vital_fields_.end(),
                       [](ink::TInk_Input_Panel* field) { return field->has_content(); });
}

bool TForm_progress_notes::save_and_exit() {
    if (!database_)
        return false;
    // Lets pending text recognition finish so the text saved is complete.
    Ink_Input_Panel_text_->wait_for_recognition();
    visit_save_request request;
    request.patient_id = patient_id_;
    request.user_in = user_in_;
    request.save_as_isf = settings_.save_as_isf;
    // One entry per vital in table order, including empty ones, so the saver sees all four kinds.
    for (std::size_t i = 0; i < vital_fields_.size(); ++i) {
        ink::TInk_Input_Panel* field = vital_fields_[i];
        vital_field_entry entry;
        entry.kind = *vital_field_kinds[i].kind;
        if (field->has_content()) {
            // Ink fields send strokes, recognition and keyboard fields send trimmed text, and any
            // other kind is marked invalid.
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
    // Asked after the request is built, so a transcription prompt comes only once the save is
    // about to be made.
    request.for_transcription = prepare_transcription(request.text_transcription);
    QString reason;
    if (!save_visit(*database_, request, reason)) {
        qWarning("%s", qPrintable(reason));
        if (is_permission_refusal(reason))
            show_warning(QStringLiteral("You do not have permission for this option. (to save a "
                                        "note)"));
        else
            show_warning(reason);
        // Nothing is cleared on failure, so the user can retry without re-entering.
        return false;
    }
    saved_something_ = true;
    // After saving, the editors and vital fields are cleared so closeEvent finds no unsaved
    // content.
    clear_editor();
    for (ink::TInk_Input_Panel* field : vital_fields_)
        field->clear_content(false);
    close_appointment_once();
    // Lets closeEvent skip the unsaved-data prompt for the close that follows.
    closing_after_save_ = true;
    return true;
}

// Fills the note from both editors; the page ink is always taken, and the text only when it is not
// blank.
void TForm_progress_notes::note_from_editor(TProgressNotes& note, ink::Ink& ink) {
    note.save_as_isf = settings_.save_as_isf;
    note.patient_id = patient_id_;
    const QString text = Ink_Input_Panel_text_->get_text();
    // Text is stored as lines split on line feeds.
    if (!text.trimmed().isEmpty())
        note.text_note = text.split(QLatin1Char('\n'));
    ink = Ink_Input_Panel_page_->get_ink();
    // Line margins are recorded only when lines are on, so history redraws them only for those
    // notes.
    if (settings_.use_lines) {
        note.lines_top = settings_.lines_top;
        note.lines_space = settings_.lines_space;
    }
}

void TForm_progress_notes::clear_editor() {
    Ink_Input_Panel_page_->clear_content(false);
    Ink_Input_Panel_text_->clear_content(false);
}

// Saves the visit note alone; the vitals and the appointment are left untouched, and the window
// stays open.
bool TForm_progress_notes::save_note() {
    if (!database_)
        return false;
    Ink_Input_Panel_text_->wait_for_recognition();
    TProgressNotes note(settings_.save_as_isf);
    ink::Ink page_ink;
    note_from_editor(note, page_ink);
    // A note with neither text nor strokes is refused before the confirmation is asked.
    if (note.text_note.isEmpty() && page_ink.strokes.empty()) {
        show_information(QStringLiteral("Please enter the Note informaion."));
        return false;
    }
    if (messages().ask(QStringLiteral("Are you sure you want to save the Note."),
                       Question::yes_no) != Answer::yes)
        return false;
    QString text_transcription;
    const bool for_transcription = prepare_transcription(text_transcription);
    QString reason;
    if (!note.save(*database_, page_ink, for_transcription, text_transcription, reason)) {
        qWarning("%s", qPrintable(reason));
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("You do not have permission for this option. (to save "
                                          "a note)")
                         : reason);
        return false;
    }
    saved_something_ = true;
    clear_editor();
    // Returns to the first page so the note just saved shows in the history.
    cursor_.current_page = 1;
    if (!load_history(reason) && !reason.isEmpty())
        show_warning(reason);
    return true;
}

// Copies a note from the history page now shown into the editors; an id not on that page does
// nothing.
void TForm_progress_notes::duplicate(int pn_id) {
    const auto found =
        std::find_if(page_notes_.cbegin(), page_notes_.cend(),
                     [pn_id](const TProgressNotes& note) { return note.pn_id == pn_id; });
    if (found == page_notes_.cend())
        return;
    // Asks before replacing only when either editor already holds something.
    if ((Ink_Input_Panel_page_->has_content() || Ink_Input_Panel_text_->has_content()) &&
        messages().ask(QStringLiteral("You will replace the current information in the Visit "
                                      "Note.Do you want to contnue?"),
                       Question::yes_no) != Answer::yes)
        return;
    Ink_Input_Panel_text_->set_text(found->text_note.join(QLatin1Char('\n')));
    Ink_Input_Panel_page_->clear_content(false);
    // A copy of the strokes; a note kept only as a picture has none to copy.
    if (!found->image_note.isEmpty() && !ink::is_jpeg(ink::bytes_of(found->image_note))) {
        try {
            Ink_Input_Panel_page_->ink_control()->set_ink(
                ink::stream_to_ink(ink::bytes_of(found->image_note)));
        } catch (const std::exception& error) {
            show_warning(exception_text(error));
        }
    }
    // Reapplies the current tool to the page after its ink is replaced.
    apply_tool();
    if (settings_.use_lines)
        Ink_Input_Panel_page_->draw_lines(true, settings_.lines_top, settings_.lines_space);
    // Shows the note side, which may have been hidden, so the copy can be seen.
    CheckBox_visit_note_->setChecked(true);
}

// Closes the appointment at most once; the flag is set only on success, so a later call retries
// after a failure.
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
    // A close right after Save & Exit, or with nothing entered, skips the prompt.
    if (!closing_after_save_ && editor_or_vitals_have_content()) {
        const Answer answer = messages().ask(
            QStringLiteral("There is some unsaved information in this file;\r\nDo you want to "
                           "save before closing?"),
            Question::yes_no_cancel);
        // Cancel keeps the window open, and so does Yes when the save fails; No closes without
        // saving.
        if (answer == Answer::cancel || (answer == Answer::yes && !save_and_exit())) {
            event->ignore();
            return;
        }
    }
    event->accept();
    // Once anything was saved, the user may be offered billing, the appointment is closed if Save
    // & Exit had not done so, and listeners are told the visit is over.
    if (saved_something_) {
        // The billing prompt needs a billing handler and no billing already entered in this
        // window.
        if (open_billing_ && !billing_entered_ &&
            messages().ask(QStringLiteral("You have not entered the Billing Information.\r\n"
                                          "Do you want to enter this information right now?"),
                           Question::yes_no) == Answer::yes)
            Button_billingClick();
        close_appointment_once();
        emit visit_saved_and_closed();
    }
}

// An empty handler leaves the Billing button disabled; the same pattern holds for Forms and
// Documents below.
void TForm_progress_notes::set_open_billing(std::function<bool()> open) {
    open_billing_ = std::move(open);
    if (Button_billing_)
        Button_billing_->setEnabled(bool(open_billing_));
}

// Billing counts as entered only when the handler reports success, so the closing prompt can still
// appear after a cancelled entry.
void TForm_progress_notes::Button_billingClick() {
    if (open_billing_ && open_billing_())
        billing_entered_ = true;
}

void TForm_progress_notes::set_open_forms(std::function<void()> open) {
    open_forms_ = std::move(open);
    if (Button_forms_)
        Button_forms_->setEnabled(bool(open_forms_));
}

void TForm_progress_notes::set_open_documents(std::function<void()> open) {
    open_documents_ = std::move(open);
    if (Button_documents_)
        Button_documents_->setEnabled(bool(open_documents_));
}

// Puts the strip at the top of the side column; if the column or its box layout is not found, the
// strip is not added.
void TForm_progress_notes::add_chart_strip(QWidget* strip) {
    if (auto* side = findChild<QWidget*>(QStringLiteral("Panel_side")))
        if (auto* box = qobject_cast<QVBoxLayout*>(side->layout()))
            box->insertWidget(0, strip);
}

} // namespace quillchart
