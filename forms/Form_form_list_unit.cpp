/*
 * Lists the offered forms or hand-outs in a one-column grid. Each change of the current row
 * reloads that row's design into form_id, form_text and form_picture and redraws the preview.
 * Nothing is listed until open_list runs, because the constructor does not call it. Open and Print
 * only set print_only and accept, so the caller reads the public fields after the dialog closes.
 */
#include "forms/Form_form_list_unit.h"

#include "forms/form_calls_unit.h"
#include "ink/ink_jpeg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart::forms {

TForm_form_list::TForm_form_list(patient_workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
    setWindowTitle(QStringLiteral("Form List"));
    setObjectName(QStringLiteral("Form_form_list"));

    DBGrid_forms = new QTableView(this);
    DBGrid_forms->setObjectName(QStringLiteral("DBGrid_forms"));
    // The grid shows only the form_name column; the form_id that select_row needs is read from the
    // model's result rather than from a visible cell.
    model_ = new result_grid_model({{QStringLiteral("form_name"), QStringLiteral("Form Name")}},
                                   DBGrid_forms);
    DBGrid_forms->setModel(model_);
    DBGrid_forms->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_forms->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_forms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_forms->horizontalHeader()->setStretchLastSection(true);
    DBGrid_forms->verticalHeader()->hide();

    RadioButton_forms = new QRadioButton(QStringLiteral("Forms"), this);
    RadioButton_forms->setObjectName(QStringLiteral("RadioButton_forms"));
    RadioButton_forms->setChecked(true);
    RadioButton_hand_outs = new QRadioButton(QStringLiteral("Hand Outs"), this);
    RadioButton_hand_outs->setObjectName(QStringLiteral("RadioButton_hand_outs"));

    auto* preview_box = new QGroupBox(QStringLiteral("Preview"), this);
    Image_preview = new QLabel(preview_box);
    Image_preview->setObjectName(QStringLiteral("Image_preview"));
    Image_preview->setMinimumSize(220, 280);
    Image_preview->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(preview_box))->addWidget(Image_preview);

    Button_open = new QPushButton(QStringLiteral("Open"), this);
    Button_open->setObjectName(QStringLiteral("Button_open"));
    Button_print = new QPushButton(QStringLiteral("Print"), this);
    Button_print->setObjectName(QStringLiteral("Button_print"));
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(RadioButton_forms);
    kinds->addWidget(RadioButton_hand_outs);
    kinds->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(kinds);
    left->addWidget(DBGrid_forms);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(preview_box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_open);
    buttons->addWidget(Button_print);
    buttons->addWidget(Button_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(620, 420);

    // The two radio buttons share a parent, so they are auto-exclusive. Either switch toggles the
    // hand-outs button, and this one connection reloads the list both ways.
    connect(RadioButton_hand_outs, &QRadioButton::toggled, this, [this] { open_list(); });
    // currentRowChanged also fires when open_list selects row 0, which is how the first design
    // gets loaded.
    connect(DBGrid_forms->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { select_row(current.row()); });
    connect(DBGrid_forms, &QTableView::doubleClicked, this, [this] { Button_openClick(); });
    connect(Button_open, &QPushButton::clicked, this, [this] { Button_openClick(); });
    connect(Button_print, &QPushButton::clicked, this, [this] { Button_printClick(); });
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_form_list::open_list() {
    result_set rows;
    QString reason;
    // The previous choice is cleared before the query, so a failed load leaves form_id at 0 and
    // nothing chosen.
    form_id = 0;
    form_text.clear();
    form_picture.clear();
    if (!workspace_.database().open_query(
            sp_form_select_offered_list_call(RadioButton_hand_outs->isChecked()), rows,
            QStringLiteral("Unable to load the form list.\r\nReason:"), reason)) {
        // On failure the grid is emptied, so row_count is 0 and Open and Print do nothing until a
        // later load succeeds.
        model_->set_result({});
        show_preview();
        report_failure(workspace_, reason);
        return;
    }
    model_->set_result(std::move(rows));
    // Selecting row 0 makes it current, which loads its design through select_row. An empty list
    // only blanks the preview.
    if (row_count() > 0)
        DBGrid_forms->selectRow(0);
    else
        show_preview();
}

int TForm_form_list::row_count() const {
    return model_->rowCount();
}

// The chosen fields are reset first, so an out-of-range row (for example -1 when the current index
// becomes invalid) or a failed query leaves no design chosen.
void TForm_form_list::select_row(int row) {
    form_id = 0;
    form_text.clear();
    form_picture.clear();
    if (row >= 0 && row < row_count()) {
        const int id = model_->result().value(row, QStringLiteral("form_id")).toInt();
        result_set design;
        QString reason;
        if (!workspace_.database().open_query(
                sp_form_load_form_from_database_call(id), design,
                QStringLiteral("Unable to load the form details.\r\nReason:"), reason)) {
            report_failure(workspace_, reason);
        } else if (!design.empty()) {
            form_id = design.value(0, QStringLiteral("form_id")).toInt();
            form_text = design.value(0, QStringLiteral("form_text")).toString();
            // The picture is taken by column position 4, not by name, so it depends on the column
            // order of the design query's result.
            form_picture = design.value(0, 4).toByteArray();
        }
    }
    show_preview();
}

void TForm_form_list::show_preview() {
    QImage picture;
    // decode_jpeg throws on bad data. The catch only logs it, so picture stays null.
    if (!form_picture.isEmpty()) {
        try {
            picture = ink::decode_jpeg(
                std::span(reinterpret_cast<const std::uint8_t*>(form_picture.constData()),
                          std::size_t(form_picture.size())));
        } catch (const std::exception& error) {
            // A design whose paper does not decode still opens; the preview stays empty.
            workspace_.log(QStringLiteral("Unable to show the form picture.\r\nReason: ") +
                               QString::fromUtf8(error.what()),
                           log_type::error);
        }
    }
    // Both an empty picture and one that failed to decode end here with a blank label.
    if (picture.isNull()) {
        Image_preview->setPixmap(QPixmap());
        return;
    }
    // The paper is scaled into the label's 220x280 minimum size, keeping its aspect ratio. A
    // 1700x2200 picture scales by min(220/1700, 280/2200), about 0.127, giving 216x280.
    Image_preview->setPixmap(QPixmap::fromImage(picture.scaled(
        Image_preview->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Open and Print differ only in print_only. Both refuse to close the dialog on an empty list.
void TForm_form_list::Button_openClick() {
    if (row_count() == 0)
        return;
    print_only = false;
    accept();
}

void TForm_form_list::Button_printClick() {
    if (row_count() == 0)
        return;
    print_only = true;
    accept();
}

} // namespace quillchart::forms
