// Open bills for the demo of claimbridge: today's visits of the first patients of dr_smith,
// two of them at the same time, so that both transfer modes have something to show.
#include "server/pg_session.h"

#include <QStringList>

namespace quillchart::server {

// Adds the bills in one statement and reports how many. A second run adds none, because the
// patients step yields no rows once dr_smith has any bill at all.
QStringList add_demo_ezclaim(PgSession& database) {
    // Three patients crossed with three visits give up to nine bills. Each starts today at the
    // visit's hour plus the patient's row number, so the first patient's 99213 and 87880 bills
    // both start at 10:00 and the 93000 bill at 12:00. The second patient's bills come an hour
    // later.
    const QVector<QStringList> added = database.query(QStringLiteral(R"sql(
WITH doctor AS (
    SELECT u.user_id,
           btrim(btrim(u.first_name || ' ' || u.middle_name) || ' ' || u.last_name) AS name
    FROM quillchart.table_users u WHERE u.login_name = 'dr_smith'
), patients AS (
    SELECT p.patient_id, row_number() OVER (ORDER BY p.patient_id) AS n
    FROM quillchart.table_patients p, doctor d
    WHERE p.owner_user_id = d.user_id
      AND NOT EXISTS (SELECT 1 FROM quillchart.table_bills b WHERE b.user_id = d.user_id)
    ORDER BY p.patient_id LIMIT 3
), visits (visit, hour, cpt_code, cpt_info, icd_code, icd_info) AS (
    VALUES (1, 9, '99213', 'Office visit, established patient', 'J06.9',
            'Acute upper respiratory infection'),
           (2, 9, '87880', 'Strep test', 'J02.9', 'Acute pharyngitis'),
           (3, 11, '93000', 'Electrocardiogram', 'I10', 'Essential hypertension')
), inserted AS (
    INSERT INTO quillchart.table_bills (patient_id, hist, exam, patient_type, start_time,
                                        duration, decision, problem, comments, cpt_code,
                                        cpt_info, icd_code, icd_info, user_id, doctor_in)
    SELECT p.patient_id, 2, 2, 2,
           date_trunc('day', localtimestamp) + make_interval(hours => v.hour + p.n::int),
           15, 3, 2, 'Demo visit', v.cpt_code, v.cpt_info, v.icd_code, v.icd_info,
           d.user_id, d.name
    FROM patients p, visits v, doctor d
    RETURNING 1
)
SELECT count(*) FROM inserted
)sql"));
    // An empty result or a count of 0 returns an empty list.
    const int count = added.isEmpty() ? 0 : added[0].value(0).toInt();
    if (count == 0)
        return {};
    return {QStringLiteral("%1 open bills for claimbridge").arg(count)};
}

} // namespace quillchart::server
