#pragma once

// Vital signs: one dated, signed value of a kind (blood pressure, weight, two others), kept
// as text or as handwriting. Nothing is computed from the values.

#include "common/gateway_unit.h"
#include "ink/ink_model.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>

namespace quillchart {

inline const QString vital_table_bp = QStringLiteral("table_patient_info_bp");
inline const QString vital_table_weight = QStringLiteral("table_patient_info_weight");
inline const QString vital_table_other_1 = QStringLiteral("table_patient_info_other_1");
inline const QString vital_table_other_2 = QStringLiteral("table_patient_info_other_2");

// 1 bp, 2 weight, 3 and 4 the others; 0 for any other name.
int vital_number_of(const QString& kind);

class TVitals {
public:
    // save_as_isf: the configuration's "save_ink_as" = 1; otherwise handwriting is kept as JPEG.
    explicit TVitals(QString kind = {}, bool save_as_isf = true)
        : kind(std::move(kind)), save_as_isf(save_as_isf) {}

    QString kind;
    qint32 patient_id = 0;
    QDateTime a_date_time;
    QString str_value;
    QString user_in;
    QByteArray image_value;
    bool save_as_isf = true;
    bool image_is_ink = false;

    // The newest value of kind for patient_id; "No information" in str_value without one.
    bool read_last(QString& reason, gateway_connection& database);

    // Stores one value: text, or with has_ink the ink's payload. Opens no transaction of its
    // own: inside the caller's, a failure of the ink statement is rolled back with the rest.
    bool save(QString& reason, bool has_ink, bool check_ink, qint32 patient_id,
              gateway_connection& database, const QString& user_in, const QString& str_value,
              const ink::Ink& ink);

    // The stored handwriting as a picture.
    bool to_picture(QString& reason, QImage& picture) const;
};

procedure_call sp_vitals_get_last_vital_call(int vital_number, int patient_id);
procedure_call sp_vitals_save_vital_call(int vital_number, int patient_id, const QString& user_in,
                                         const QString& str_value);
procedure_call sp_vitals_save_vital_ink_call(int vital_number, int vital_id,
                                             const QByteArray& payload);
procedure_call sp_vitals_get_last_5_vitals_call(int vital_number, int patient_id);
procedure_call sp_vitals_get_vitals_call(int vital_number, int patient_id);

// The history of a kind: the latest five values, or all of them, newest first.
enum class vital_history { last_five, all };
bool load_vital_history(gateway_connection& database, const QString& kind, int patient_id,
                        vital_history extent, result_set& rows, QString& reason);

} // namespace quillchart
